// --json output: one JSON object a line (JSON Lines), for the commands that offer it.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace retrace::cli {

// One JSON object on one line of standard output; bytes that are not UTF-8 in names from
// outside are replaced, never a reason to fail.
void printJsonLine(const nlohmann::ordered_json& object);

}  // namespace retrace::cli
