// Recording an intro to a file: the writer for the output's format (host/record/formats.hpp),
// and the run that feeds it the show's frames and then the end screen's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/record/formats.hpp"
#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::record {

// Throws InputError for options the format cannot use, a bad path or a missing encoder.
std::unique_ptr<FrameWriter> openWriter(Format format, const std::string& output, const OutputOptions& options);

// Runs the plan, handing every frame to sink: the show's frames, then (when the program ended)
// the end screen's, numbered on from the show's. onFrame runs after each frame.
// Returns the number of frames handed over.
std::uint64_t runPlan(std::span<const std::uint8_t, player::content::kImageSize> image, const Plan& plan,
                      machine::FrameSink& sink, machine::ConsoleOutput* console,
                      const std::function<void()>& onFrame = {});

}  // namespace retrace::host::record
