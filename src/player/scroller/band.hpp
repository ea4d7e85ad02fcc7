// The scroll band: glyph rows wider than the screen, moved left by the scroll speed each frame
// and copied to the screen right after the retrace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/show.hpp"

namespace retrace::player::scroller {

// The band's shape for the image's glyph size. Rows that would not fit in the band buffer are
// left out, so the band never reaches past it.
struct BandGeometry {
    std::size_t glyphWidth = 0;
    std::size_t rowLength = 0;  // 320 visible columns and glyphWidth off-screen ones
    std::size_t rows = 0;
    [[nodiscard]] std::size_t length() const { return rowLength * rows; }
};
BandGeometry bandGeometry(const content::ContentImage& image);

void scrollStep(Show& show);
void drawGlyph(Show& show, std::uint8_t code);
void shiftBand(Show& show);
// Waits for the retrace, then presentBand.
void renderFrame(Show& show);
// What a frame writes once its retrace has begun: the band's visible rows to graphics memory
// at bandScreenOffset, then every active cycle range to the DAC.
void presentBand(Show& show);

}  // namespace retrace::player::scroller
