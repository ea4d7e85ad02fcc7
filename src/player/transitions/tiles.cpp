/*
 * Tiles reveal or clear a 320-byte-wide screen one 20 x 20 tile at a time, in the order of a
 * content table of kTileOrderSize codes. The slide in loads the picture palette and sets tile mode
 * 0, which copies tiles from the picture. The slide out sets mode 1, which fills tiles with 0.
 * tileSequence then walks the table, drawing or erasing one tile per code and waiting for a
 * retrace after each. Mode and index live in the image and are read back at every step.
 */
#include "player/transitions/tiles.hpp"

#include <cstring>
#include <optional>

#include "player/display/display.hpp"

namespace retrace::player::transitions {
namespace {

constexpr std::size_t kTileSize = 20;
constexpr std::size_t kTileRows = 10;

// The high nibble is the row and the low nibble the column, and one row of tiles is 20 lines of
// 320 bytes, which is 6400. Code 23h gives row 2, column 3, and offset 2*6400 + 3*20 = 12860. Rows
// 10 and up give no offset.
std::optional<std::size_t> tileOffset(std::uint8_t code) {
    const std::size_t row = code >> 4;
    const std::size_t column = code & 0x0F;
    if (row >= kTileRows) return std::nullopt;
    return row * 6400 + column * kTileSize;
}

}  // namespace

void tilesIn(Show& show) {
    display::loadPicturePalette(show);
    show.image.setTileMode(0);
    tileSequence(show, show.image.tileOrderIn());
}

void tilesOut(Show& show) {
    show.image.setTileMode(1);
    tileSequence(show, show.image.tileOrderOut());
}

void tileSequence(Show& show, std::span<const std::uint8_t, content::kTileOrderSize> order) {
    const auto& image = show.image;
    image.setTileIndex(0);
    do {
        const std::uint8_t code = order[image.tileIndex()];
        if (image.tileMode() == 0) drawTile(show, code);
        else eraseTile(show, code);
        display::waitRetrace(show);
        image.setTileIndex(static_cast<std::uint16_t>(image.tileIndex() + 1));
    } while (image.tileIndex() != content::kTileOrderSize);
}

void drawTile(Show& show, std::uint8_t code) {
    const auto offset = tileOffset(code);
    if (!offset) return;
    const auto picture = show.image.picture();
    // Each of the 20 lines is one 320-byte screen line below the last. Column 15 ends at byte
    // 15*20 + 20 = 320, still within the line.
    for (std::size_t r = 0, o = *offset; r < kTileSize; ++r, o += 320) {
        std::memcpy(show.graphics.data() + o, picture.data() + o, kTileSize);
    }
}

void eraseTile(Show& show, std::uint8_t code) {
    const auto offset = tileOffset(code);
    if (!offset) return;
    for (std::size_t r = 0, o = *offset; r < kTileSize; ++r, o += 320) {
        std::memset(show.graphics.data() + o, 0, kTileSize);
    }
}

}  // namespace retrace::player::transitions
