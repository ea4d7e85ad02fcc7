// Options that record and shot share: the image, what the recording holds, and its size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/authoring/source_folder.hpp"
#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "host/record/recorder.hpp"
#include "player/content/content_image.hpp"

namespace retrace::cli {

struct ContentArgs {
    std::vector<std::string> images;  // none: the built-in intro; several: a batch
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    std::optional<std::uint32_t> passes;
    std::string keys;
    std::string keysFile;  // a key script in a file (items separated by commas or white space)
    std::optional<double> hold;
    host::authoring::PackOptions sources;
};

struct SizeArgs {
    std::string shape;
    std::optional<int> scale;
};

// The longest recording: 24 hours of frames at the display's rate.
inline constexpr std::uint64_t kMaxFrames = 6'055'430;

void addContentOptions(CLI::App& cmd, ContentArgs& args);
void addSizeOptions(CLI::App& cmd, SizeArgs& args);
host::record::ContentOptions contentOptions(const ContentArgs& args);
host::record::OutputOptions outputOptions(const SizeArgs& args);

// The image file's bytes, or the built-in intro's.
class ImageBytes {
public:
    using Span = std::span<const std::uint8_t, player::content::kImageSize>;
    [[nodiscard]] Span span() const { return Span(data_, player::content::kImageSize); }
    // The file on disk the image came from; empty for the built-in intro.
    [[nodiscard]] const std::string& file() const { return file_; }
    friend ImageBytes loadImage(const std::string& path, const host::authoring::PackOptions& sources);

private:
    std::vector<std::uint8_t> bytes_;
    std::string file_;
    const std::uint8_t* data_ = nullptr;
};
ImageBytes loadImage(const std::string& path, const host::authoring::PackOptions& sources = {});
// The built-in intro, or the one input's image.
ImageBytes loadImage(const std::vector<std::string>& paths, const host::authoring::PackOptions& sources);
// Adds -j for batches of several inputs.
void addJobsOption(CLI::App& cmd, unsigned& jobs);

}  // namespace retrace::cli
