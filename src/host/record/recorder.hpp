// Recording an intro to a file: the output format from the file's name, the writer for it,
// and the run that feeds it the show's frames and then the end screen's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::record {

enum class Format : std::uint8_t { Raw, PngFolder, Mp4, Matroska, WebM, Gif, Apng };

// The format an explicit name gives (raw, png (a folder), mp4, mkv, webm, gif, apng), or
// else the output's name: "-" raw to standard output; a folder (existing, or ending in "/")
// numbered PNGs; .mp4 .m4v .mkv .webm .gif; .apng and .png an animated PNG; anything else raw.
Format formatFor(std::string_view output, std::string_view explicitFormat);
std::string_view formatName(Format format);
// The names --format takes.
std::vector<std::string> formatNames();

struct OutputOptions {
    std::optional<Shape> shape;
    std::optional<int> scale;
    bool lossless = false;
    std::string codec;
};

// Videos, GIF and APNG 4:3 at 640x480: square pixels, so every player and browser shows the
// picture in its shape, and small enough to encode many times faster than real time. Raw and
// PNG frames pixel-exact at 640x400 (PNGs say 6:5 in pHYs).
OutputSize defaultSize(Format format);
OutputSize chooseSize(Format format, const OutputOptions& options);

// Throws InputError for options the format cannot use, a bad path or a missing encoder.
std::unique_ptr<FrameWriter> openWriter(Format format, const std::string& output, const OutputOptions& options);

// Runs the plan, handing every frame to sink: the show's frames, then (when the program ended)
// the end screen's, numbered on from the show's. onFrame runs after each frame.
// Returns the number of frames handed over.
std::uint64_t runPlan(std::span<const std::uint8_t, player::content::kImageSize> image, const Plan& plan,
                      machine::FrameSink& sink, machine::ConsoleOutput* console,
                      const std::function<void()>& onFrame = {});

}  // namespace retrace::host::record
