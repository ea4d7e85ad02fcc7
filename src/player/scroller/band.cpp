/*
 * Keeps the scroller's pixels in bandBuffer as rows of 320 visible columns followed by glyphWidth
 * off-screen columns. When the pixel counter shows the previous glyph has scrolled in, scrollStep
 * draws the next one into the off-screen columns. It then shifts the band left by scrollSpeed
 * bytes as one flat array. After the retrace, renderFrame copies the visible columns to the screen
 * and then uploads the cycle ranges.
 */
#include "player/scroller/band.hpp"

#include <algorithm>
#include <cstring>

#include "player/display/display.hpp"
#include "player/palette/cycles.hpp"
#include "player/scroller/script.hpp"

namespace retrace::player::scroller {
namespace {
constexpr std::size_t kScreenWidth = 320;
}

BandGeometry bandGeometry(const content::ContentImage& image) {
    BandGeometry g;
    g.glyphWidth = image.glyphWidth();
    g.rowLength = kScreenWidth + g.glyphWidth;
    // The height is cut to the rows the buffer can hold at this row length.
    g.rows = std::min<std::size_t>(image.glyphHeight(), content::kBandBufferSize / g.rowLength);
    return g;
}

void scrollStep(Show& show) {
    const auto& image = show.image;
    const auto dueAt = static_cast<std::uint8_t>(image.glyphWidth() - 1);
    // With glyph width 16 and speed 2, the counter climbs 2, 4, ... 16. It first reaches 15 or
    // more at 16, so a glyph is drawn every eight frames, matching sixteen pixels shifted. runShow
    // starts the counter at glyphWidth so the first frame draws at once.
    if (image.scrollSpeed() == 0 || image.pixelCount() >= dueAt) {
        const std::uint8_t code = nextCharacter(show);
        // The counter restarts at 0 and the shift below then adds one step of speed.
        image.setPixelCount(0);
        drawGlyph(show, code);
    }
    shiftBand(show);
    image.setPixelCount(static_cast<std::uint8_t>(image.pixelCount() + image.scrollSpeed()));
}

void drawGlyph(Show& show, std::uint8_t code) {
    const auto& image = show.image;
    const BandGeometry g = bandGeometry(image);
    const auto sheet = image.fontSheet();
    const auto band = image.bandBuffer();
    std::size_t source = image.glyphOffset(code);
    // The font sheet is laid out in rows of 320 pixels, so each glyph row lies 320 bytes below the
    // one before.
    for (std::size_t r = 0; r < g.rows; ++r, source += kScreenWidth) {
        std::uint8_t* dest = band.data() + r * g.rowLength + kScreenWidth;
        // Pixels that would come from beyond the font sheet are colour 0.
        const std::size_t inside = source < sheet.size() ? std::min(g.glyphWidth, sheet.size() - source) : 0;
        // Clamping the source keeps the pointer within the sheet when inside is 0.
        std::memcpy(dest, sheet.data() + std::min(source, sheet.size()), inside);
        std::memset(dest + inside, 0, g.glyphWidth - inside);
    }
}

void shiftBand(Show& show) {
    const std::size_t length = bandGeometry(show.image).length();
    const std::size_t speed = show.image.scrollSpeed();
    if (speed == 0 || speed >= length) return;  // nothing moves within the band
    auto* band = show.image.bandBuffer().data();
    // The regions overlap, which is why memmove is used; a low-to-high copy reads each byte before
    // it is overwritten.
    std::memmove(band, band + speed, length - speed);  // an ascending, overlapping move
}

void renderFrame(Show& show) {
    display::waitRetrace(show);
    presentBand(show);
}

void presentBand(Show& show) {
    const BandGeometry g = bandGeometry(show.image);
    const auto band = show.image.bandBuffer();
    // A byte offset into segment A000h, where each screen row is 320 bytes.
    std::size_t dest = show.image.bandScreenOffset();
    for (std::size_t r = 0; r < g.rows && dest < show.graphics.size(); ++r, dest += kScreenWidth) {
        // Rows reaching past the end of graphics memory are cut there.
        const std::size_t n = std::min(kScreenWidth, show.graphics.size() - dest);
        std::memcpy(show.graphics.data() + dest, band.data() + r * g.rowLength, n);
    }
    // The cycle ranges go to the DAC in the same retrace as the band copy.
    palette::uploadCycles(show);
}

}  // namespace retrace::player::scroller
