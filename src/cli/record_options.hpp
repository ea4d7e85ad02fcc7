// Options that record and shot share: the image, what the recording holds, and its size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "host/record/recorder.hpp"
#include "player/content/content_image.hpp"

namespace retrace::cli {

struct ContentArgs {
    std::string image;  // empty: the built-in intro
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    std::optional<std::uint32_t> passes;
    std::string keys;
    std::string keysFile;  // a key script in a file (items separated by commas or white space)
    std::optional<double> hold;
};

struct SizeArgs {
    std::string shape;
    std::optional<int> scale;
};

void addContentOptions(CLI::App& cmd, ContentArgs& args);
void addSizeOptions(CLI::App& cmd, SizeArgs& args);
host::record::ContentOptions contentOptions(const ContentArgs& args);
host::record::OutputOptions outputOptions(const SizeArgs& args);

// The image file's bytes, or the built-in intro's.
class ImageBytes {
public:
    [[nodiscard]] std::span<const std::uint8_t, player::content::kImageSize> span() const {
        return std::span<const std::uint8_t, player::content::kImageSize>(data_, player::content::kImageSize);
    }
    friend ImageBytes loadImage(const std::string& path);

private:
    std::vector<std::uint8_t> bytes_;
    const std::uint8_t* data_ = nullptr;
};
ImageBytes loadImage(const std::string& path);

}  // namespace retrace::cli
