// The 8x16 code page 437 glyphs of the text mode: 16 bytes a glyph, top row first, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace retrace::machine {
extern const std::array<std::uint8_t, 4096> kConsoleFont8x16;
}
