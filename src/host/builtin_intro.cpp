#include "host/builtin_intro.hpp"

#include <vector>

#include "player/content/blank_image.hpp"

namespace retrace::host {

// Until the demo sources are packed at build time: the blank image.
std::span<const std::uint8_t, player::content::kImageSize> builtinIntro() {
    static const std::vector<std::uint8_t> image = player::content::makeBlankImage();
    return std::span<const std::uint8_t, player::content::kImageSize>(image.data(), image.size());
}

}  // namespace retrace::host
