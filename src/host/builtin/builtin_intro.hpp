// The intro compiled into the retrace executable, played when no file is given.
#pragma once

#include <cstdint>
#include <span>

#include "player/content/content_image.hpp"

namespace retrace::host {

std::span<const std::uint8_t, player::content::kImageSize> builtinIntro();

}  // namespace retrace::host
