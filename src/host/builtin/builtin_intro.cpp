#include "host/builtin/builtin_intro.hpp"

namespace retrace::host {

// Packed at build time from the sources in demo/ (generated source).
extern const std::uint8_t kBuiltinIntroImage[player::content::kImageSize];

std::span<const std::uint8_t, player::content::kImageSize> builtinIntro() {
    return std::span<const std::uint8_t, player::content::kImageSize>(kBuiltinIntroImage, player::content::kImageSize);
}

}  // namespace retrace::host
