// Fixtures for the authoring tests: images to change field by field, scratch folders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace retrace::test::authoring {

using player::content::ContentImage;
using player::content::kImageSize;
namespace field = player::content::field;

// Holds one content image in a vector, starting from the blank image. view and span both wrap its
// first kImageSize bytes, so the vector must hold at least that many.
struct Image {
    std::vector<std::uint8_t> bytes = player::content::makeBlankImage();
    // Builds a new ContentImage on each call, writing straight into bytes.
    [[nodiscard]] ContentImage view() { return ContentImage(std::span<std::uint8_t, kImageSize>(bytes.data(), kImageSize)); }
    [[nodiscard]] std::span<const std::uint8_t, kImageSize> span() const {
        return std::span<const std::uint8_t, kImageSize>(bytes.data(), kImageSize);
    }
    // Clears the whole scroll script, then copies b to its start, so every byte after the list is
    // 0. The list must fit in the script, and the image is returned so calls chain.
    Image& script(std::initializer_list<std::uint8_t> b) {
        std::ranges::fill(view().scrollScript(), std::uint8_t{0});
        std::ranges::copy(b, view().scrollScript().begin());
        return *this;
    }
};

// Every byte from a fixed generator.
inline std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    // Seed 0 gives s = 1 rather than 0, a state the three shift-xor steps would never leave.
    std::uint32_t s = seed * 2654435761u + 1;
    for (auto& b : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Each byte takes bits 11 to 18 of the state.
        b = static_cast<std::uint8_t>(s >> 11);
    }
    return out;
}

// A fresh, empty folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder();
    // Not copyable, so only one object ever removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    void write(std::string_view name, std::string_view text) const;
    void write(std::string_view name, std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace retrace::test::authoring
