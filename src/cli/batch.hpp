// Several inputs for record and shot: a thin layer over the one-input command. Each input's
// output is named from a template (-o 'out/{name}.mp4'), N inputs run at a time, one line per
// intro and a summary; one failure does not stop the others.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/image_input.hpp"

namespace retrace::cli {

inline constexpr std::string_view kNameField = "{name}";
// The most parallel jobs -j takes.
inline constexpr unsigned kMaxJobs = 256;

// Whether -o and the inputs ask for a batch: several inputs, or a template with {name}.
bool isBatch(const std::vector<std::string>& inputs, const std::string& outputTemplate);

// The output for one image: {name} replaced by its safe name. The name holds no folder, so every
// output stays in the template's folder.
std::string expandOutput(const std::string& outputTemplate, const host::FoundImage& image);

// Runs each input (source folders packed with `sources`) through `one` (which writes `output` and returns what it wrote, in brackets first),
// `jobs` at a time. Returns the exit status: 0 when every input was written, else 1. Once
// `stopped` says so (a signal came), no input is started, and the ones running end with a line
// that names them.
using OneJob = std::function<std::string(const host::FoundImage& image, const std::string& output)>;
int runBatch(const std::vector<std::string>& inputs, const host::authoring::PackOptions& sources,
             const std::string& outputTemplate, unsigned jobs,
             const std::function<bool()>& stopped, const OneJob& one);
inline int runBatch(const std::vector<std::string>& inputs, const host::authoring::PackOptions& sources,
             const std::string& outputTemplate, unsigned jobs,
                    const OneJob& one) {
    return runBatch(inputs, sources, outputTemplate, jobs, [] { return false; }, one);
}

// The number of cores, at least 1.
unsigned defaultJobs();

}  // namespace retrace::cli
