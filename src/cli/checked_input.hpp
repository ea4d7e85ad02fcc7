// Checks on option text, run before CLI11 converts it: a number option takes a plain decimal
// within its stated range (no NaN, no infinity, no negative number that unsigned parsing would
// wrap, no overflow), and a file name is never empty (an unset shell variable).
#pragma once

#include <cstdint>

#include <CLI/CLI.hpp>

namespace retrace::cli {

// Digits only, from min to max.
CLI::Validator wholeNumber(std::uint64_t min, std::uint64_t max);
// A finite decimal number from min to max.
CLI::Validator realNumber(double min, double max);
// Any name but the empty one.
CLI::Validator nonEmptyName();

// The type name of every option whose value is a file or folder: --help shows it, and the shell
// completions offer file names for it.
inline constexpr const char* kPathType = "PATH";

}  // namespace retrace::cli
