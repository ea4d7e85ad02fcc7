// An image holding the usual start values of the working regions and neutral content: no
// glyphs, a black picture, an empty script. The base for tools and tests that build images.
#pragma once

#include <cstdint>
#include <vector>

namespace retrace::player::content {

std::vector<std::uint8_t> makeBlankImage();

}  // namespace retrace::player::content
