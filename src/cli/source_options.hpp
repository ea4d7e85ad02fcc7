// The options of every command that takes an intro's source folder, added by one function so
// that pack, play, record, check and the rest read sources alike.
#pragma once

#include <CLI/CLI.hpp>

#include "host/authoring/source_folder.hpp"

namespace retrace::cli {

void addSourceOptions(CLI::App& cmd, host::authoring::PackOptions& options);

}  // namespace retrace::cli
