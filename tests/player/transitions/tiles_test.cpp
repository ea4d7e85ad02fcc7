/*
 * Tests the tile transitions on a grid of 16 by 10 tiles of 20 by 20 pixels, each named by a code
 * whose high nibble is the row and whose low nibble is the column. Single-tile tests check that
 * drawTile copies exactly one tile of the picture into graphics memory, that eraseTile clears
 * exactly one, and that codes from A0h up change nothing. Sequence tests run a 160-entry order,
 * one change per retrace, and classify every recorded frame tile by tile against the picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include "machine/palettes.hpp"
#include "player/transitions/tiles.hpp"
#include "rig.hpp"

namespace retrace::test {
namespace {

namespace tr = player::transitions;

// Because nonZeroPicture leaves no pixel at 0, Blank and Picture can never both describe one tile.
enum class Tile { Blank, Picture, Mixed };

// What each of the 160 tiles of graphics memory shows: colour 0, the picture, or neither.
std::vector<Tile> tiles(std::span<const std::uint8_t> memory, std::span<const std::uint8_t> picture) {
    std::vector<Tile> out;
    for (int code = 0; code < 160; ++code) {
        // Tiles are scanned by grid position, not by code: position 90 is column 10, row 5, with
        // its top-left pixel at (200, 100).
        const int x0 = code % 16 * 20, y0 = code / 16 * 20;
        bool blank = true, same = true;
        for (int y = y0; y < y0 + 20; ++y) {
            for (int x = x0; x < x0 + 20; ++x) {
                const auto i = std::size_t(y * 320 + x);
                blank = blank && memory[i] == 0;
                same = same && memory[i] == picture[i];
            }
        }
        // Blank is tested first, then an exact match; anything else, such as a tile only partly
        // drawn, is Mixed.
        out.push_back(blank ? Tile::Blank : same ? Tile::Picture : Tile::Mixed);
    }
    return out;
}

// The grid position (row * 16 + column) of a tile code.
std::size_t gridIndex(std::uint8_t code) { return std::size_t(code >> 4) * 16 + (code & 15); }

// Position i takes grid index (i * 37 + 11) % 160 and turns it back into a code, so i = 0 gives
// index 11 (code 0Bh) and i = 1 gives index 48 (code 30h).
std::array<std::uint8_t, 160> allCodesShuffled() {
    std::array<std::uint8_t, 160> order{};
    for (std::size_t i = 0; i < 160; ++i) {
        const std::size_t n = (i * 37 + 11) % 160;  // 37 is coprime with 160: a permutation
        order[i] = static_cast<std::uint8_t>((n / 16) << 4 | (n % 16));
    }
    return order;
}

// A code together with the top-left pixel its tile must start at.
struct TileCase {
    std::uint8_t code;
    int x0, y0;
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << "code " << std::hex << int(c.code); }

class TileCode : public testing::TestWithParam<TileCase> {};

TEST_P(TileCode, DrawAndEraseCoverExactlyTheTilesPixels) {
    const auto [code, x0, y0] = GetParam();
    TestImage image;
    nonZeroPicture(image);
    Rig rig(image);
    rig.enterGraphics();
    const auto picture = rig.image().picture();
    auto memory = rig.show().graphics;
    const auto inside = [&](int x, int y) { return x >= x0 && x < x0 + 20 && y >= y0 && y < y0 + 20; };

    // enterGraphics leaves memory at 0, so after drawTile each pixel outside the tile must still
    // be 0 and each pixel inside must equal the picture.
    tr::drawTile(rig.show(), code);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto i = std::size_t(y * 320 + x);
            ASSERT_EQ(memory[i], inside(x, y) ? picture[i] : 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(std::all_of(memory.begin() + 64000, memory.end(), [](auto v) { return v == 0; }));

    // Filling with AAh first shows that eraseTile writes 0 only inside the tile and nowhere else,
    // including past byte 64000.
    std::ranges::fill(memory, std::uint8_t{0xAA});
    tr::eraseTile(rig.show(), code);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(memory[std::size_t(y * 320 + x)], inside(x, y) ? 0 : 0xAA) << x << "," << y;
        }
    }
    EXPECT_TRUE(std::all_of(memory.begin() + 64000, memory.end(), [](auto v) { return v == 0xAA; }));
}

// The four corners cover the first and last row and column; 5Ah is row 5, column 10.
INSTANTIATE_TEST_SUITE_P(Corners, TileCode,
                         testing::Values(TileCase{0x00, 0, 0}, TileCase{0x0F, 300, 0}, TileCase{0x90, 0, 180},
                                         TileCase{0x9F, 300, 180}, TileCase{0x5A, 200, 100}));

TEST(TileCode, CodesBelowTheGridChangeNothing) {
    TestImage image;
    nonZeroPicture(image);
    Rig rig(image);
    rig.enterGraphics();
    auto memory = rig.show().graphics;
    std::ranges::fill(memory, std::uint8_t{0xAA});
    // A copy of the whole image, so the test can show that codes off the grid leave every image
    // byte as it was, not just the screen.
    const std::vector<std::uint8_t> imageBefore(rig.image().bytes().begin(), rig.image().bytes().end());
    // Rows 10 to 15 lie below the 10-row grid.
    for (int code = 0xA0; code <= 0xFF; ++code) {
        tr::drawTile(rig.show(), static_cast<std::uint8_t>(code));
        tr::eraseTile(rig.show(), static_cast<std::uint8_t>(code));
    }
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](auto v) { return v == 0xAA; }));
    EXPECT_TRUE(std::ranges::equal(imageBefore, rig.image().bytes()));
}

// Tile k of the order changes before the k-th wait: frame k shows the first k + 1 changes.
TEST(TileSequence, TilesInBuildsThePictureOneTilePerRetrace) {
    TestImage image;
    nonZeroPicture(image);
    std::ranges::copy(allCodesShuffled(), image.view().tileOrderIn().begin());
    Rig rig(image);
    rig.enterGraphics();
    ASSERT_EQ(rig.retracesOf([](auto& show) { tr::tilesIn(show); }), 160u);
    ASSERT_EQ(rig.frames().size(), 160u);
    const auto order = allCodesShuffled();
    const auto picture = rig.image().picture();
    std::vector<Tile> expected(160, Tile::Blank);
    for (std::size_t k = 0; k < 160; ++k) {
        expected[gridIndex(order[k])] = Tile::Picture;
        const auto& frame = rig.frames()[k];
        ASSERT_EQ(tiles(frame.videoMemory, picture), expected) << "frame " << k;
        // The picture palette is in the DAC from frame 0 on, so tilesIn loads it before the first
        // wait.
        ASSERT_TRUE(std::ranges::equal(frame.dac, rig.image().picturePalette())) << "frame " << k;
    }
    EXPECT_TRUE(std::ranges::equal(picture, rig.show().graphics.first(64000)));
    // After a full order the image's tileIndex is 160.
    EXPECT_EQ(rig.image().tileIndex(), 160);
}

TEST(TileSequence, TilesOutErasesOneTilePerRetraceAndLeavesTheDacAlone) {
    TestImage image;
    nonZeroPicture(image);
    std::ranges::copy(allCodesShuffled(), image.view().tileOrderOut().begin());
    Rig rig(image);
    rig.enterGraphics();
    player::display::copyPicture(rig.show());
    ASSERT_EQ(rig.retracesOf([](auto& show) { tr::tilesOut(show); }), 160u);
    const auto order = allCodesShuffled();
    std::vector<Tile> expected(160, Tile::Picture);
    for (std::size_t k = 0; k < 160; ++k) {
        expected[gridIndex(order[k])] = Tile::Blank;
        const auto& frame = rig.frames()[k];
        ASSERT_EQ(tiles(frame.videoMemory, rig.image().picture()), expected) << "frame " << k;
        // In every frame the DAC keeps the default graphics palette that enterGraphics set:
        // tilesOut changes only memory.
        ASSERT_EQ(frame.dac, machine::defaultGraphicsPalette()) << "frame " << k;
    }
    EXPECT_TRUE(std::all_of(rig.show().graphics.begin(), rig.show().graphics.end(), [](auto v) { return v == 0; }));
}

// A row for tileSequence with one code repeated 160 times: the first entry changes the tile, and
// each repeat finds it already changed.
struct OrderCase {
    const char* name;
    std::uint8_t fill;     // every entry of the order table
    std::uint8_t tileMode;
    bool drawn;            // the screen starts blank and is drawn, or starts as the picture and is erased
    int changedTile;       // the one tile that ends changed, -1 for none
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SparseOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SparseOrder, TakesAHundredAndSixtyRetracesAndChangesOnlyWhatItNames) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    std::ranges::fill(image.view().tileOrderIn(), c.fill);
    Rig rig(image);
    rig.enterGraphics();
    if (!c.drawn) player::display::copyPicture(rig.show());
    // The tile mode selects the action: 0 draws and any other value erases.
    rig.image().setTileMode(c.tileMode);
    // The run takes 160 retraces even when every entry names the same tile or no tile at all.
    ASSERT_EQ(rig.retracesOf([&](auto& show) { tr::tileSequence(show, rig.image().tileOrderIn()); }), 160u);
    std::vector<Tile> expected(160, c.drawn ? Tile::Blank : Tile::Picture);
    if (c.changedTile >= 0) expected[std::size_t(c.changedTile)] = c.drawn ? Tile::Picture : Tile::Blank;
    // Every frame, frame 0 included, already shows the one change, since the first entry acts
    // before the first wait.
    for (const auto& frame : rig.frames()) {
        ASSERT_EQ(tiles(frame.videoMemory, rig.image().picture()), expected) << "frame " << frame.number;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SparseOrder,
    testing::Values(OrderCase{"ZerosDrawn", 0x00, 0, true, 0}, OrderCase{"ZerosErased", 0x00, 1, false, 0},
                    OrderCase{"BottomRightDrawn", 0x9F, 0, true, 159},
                    // Any mode but 0 erases.
                    OrderCase{"ModeSevenErases", 0x90, 7, false, 144},
                    OrderCase{"BelowGridDrawn", 0xA0, 0, true, -1}, OrderCase{"BelowGridErased", 0xFF, 1, false, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TileSequence, WholeRunWithTilesInAndOut) {
    TestImage image;
    nonZeroPicture(image);
    // The intro and outro bytes are both 3, the tile effect; with the intro order all 00h, only
    // tile 0 is ever drawn during the intro.
    image.effects(1, 3, 3);
    std::ranges::fill(image.view().tileOrderIn(), std::uint8_t{0x00});
    const auto run = runShow(image, "esc@170");
    // The intro's first wait is retrace 0: frames 0..158 show its tiles 0..159, frame 159 the
    // first pass of the show; the outro adds 160 frames after frame 170.
    ASSERT_EQ(run.frames.size(), 171u + 160u);
    const auto picture = image.view().picture();
    std::vector<Tile> onlyFirst(160, Tile::Blank);
    onlyFirst[0] = Tile::Picture;
    EXPECT_EQ(tiles(run.frames[0].videoMemory, picture), onlyFirst);
    EXPECT_EQ(tiles(run.frames[158].videoMemory, picture), onlyFirst);
    // Frame 158 already shows the picture palette, although only one tile of the picture is drawn.
    EXPECT_TRUE(std::ranges::equal(run.frames[158].dac, image.view().picturePalette()));
    // After the outro's 160 retraces, the last frame shows colour 0 over the whole picture area.
    EXPECT_TRUE(std::all_of(run.frames.back().videoMemory.begin(), run.frames.back().videoMemory.begin() + 64000,
                            [](auto v) { return v == 0; }));
}

}  // namespace
}  // namespace retrace::test
