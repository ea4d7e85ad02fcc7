// The one entry point of recording: a command fills a request with what the user asked for
// and hands it down once; this plans the recording, opens the writer, runs the show into it
// with the progress line, and says what it wrote. `shot` plans exactly as `record` does and
// keeps one frame of that recording.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "host/record/recorder.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::record {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

struct RecordRequest {
    ContentOptions content;  // what the recording holds
    OutputOptions output;    // its size and encoding
    std::string out;         // a file, a folder, or "-" (standard output)
    std::string format;      // one of formatNames(), or empty: from the output's name
    bool quiet = false;      // no progress line and no summary
    bool programOutput = false;  // the program's own output to standard output (or error)
    bool notes = true;          // the plan's notes on standard error
    std::string inputFile;      // the file the image came from, never to be the output (empty: none)
};

struct RecordResult {
    Format format = nullptr;
    OutputSize size;
    std::uint64_t frames = 0;
};

// Throws InputError for options that do not fit together, a show that would not end, or an
// output that cannot be written; nothing is left under `out` then. `onFrame` runs after each
// frame (it may throw to stop the recording). The program's own output goes to standard
// output, or to standard error when the frames go to standard output.
RecordResult record(ImageSpan image, const RecordRequest& request, const std::function<void()>& onFrame = {});

struct ShotRequest {
    ContentOptions content;  // the recording the frame comes from, as for record
    OutputOptions output;    // the PNG's size (only shape and scale)
    std::uint64_t frame = 0;  // counted from 0
    std::string out;          // the PNG file
    std::string inputFile;    // the file the image came from, never to be the output (empty: none)
};

// Writes one frame of the recording that record would make of the same content options, as
// a PNG with its pixel aspect in pHYs. Throws InputError when the recording has no such frame.
void shot(ImageSpan image, const ShotRequest& request);

// The intro's picture in its own palette as a PNG of `width` x 3/4 of it (square pixels, each
// the mean of the picture's pixels it covers): what file managers show for an intro.
inline constexpr int kMinThumbnail = 16;
inline constexpr int kMaxThumbnail = 2048;
void writeThumbnail(ImageSpan image, int width, const std::string& out, const std::string& inputFile);

// A poster of the intro as PNG bytes, 640x480: frame `frame` of the recording record would make
// (as shot writes it), or without one the picture alone (as the thumbnail shows it). Throws
// InputError for a frame past the recording.
std::vector<std::uint8_t> posterPng(ImageSpan image, std::optional<std::uint64_t> frame);

// The PNG of one RGB frame (640x400) at a size, as shot writes it.
void writeShot(const std::filesystem::path& out, const std::uint8_t* rgb, const OutputOptions& output);

}  // namespace retrace::host::record
