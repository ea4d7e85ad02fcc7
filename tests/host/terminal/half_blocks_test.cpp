#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/half_blocks.hpp"

namespace retrace::host::terminal {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HalfBlocks, PictureKeepsItsShapeCentredInTheTerminal) {
    struct Case {
        int columns, rows;
        Layout expected;
    };
    const Case cases[] = {
        {80, 24, {80, 24, 8, 0, 64, 24}},      // height decides: 64 x 48 pixels
        {200, 40, {200, 40, 47, 0, 106, 40}},  // wide terminal: bars left and right
        {80, 60, {80, 60, 0, 0, 80, 30}},      // tall terminal: bars above and below
        {0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Layout l = fitPicture(c.columns, c.rows);
        EXPECT_EQ(l.width, c.expected.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(l.height, c.expected.height) << c.columns << "x" << c.rows;
        EXPECT_EQ(l.left, c.expected.left) << c.columns << "x" << c.rows;
        EXPECT_EQ(l.top, (c.rows - c.expected.height) / 2) << c.columns << "x" << c.rows;
        EXPECT_LE(l.left + l.width, c.columns);
        EXPECT_LE(l.top + l.height, c.rows);
    }
}

TEST(HalfBlocks, EachCellAveragesTheFramePixelsUnderItsHalves) {
    // A frame: top half red, bottom half split into a black and white checkerboard.
    std::vector<std::uint8_t> frame(640 * 400 * 3, 0);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = &frame[static_cast<std::size_t>(y * 640 + x) * 3];
            if (y < 200) p[0] = 255;
            else if ((x + y) % 2 == 0) p[0] = p[1] = p[2] = 255;
        }
    }
    Layout l;
    l.width = 4;
    l.height = 1;  // two pixel rows: the top half and the bottom half of the frame
    const auto cells = sampleFrame(frame.data(), l);
    ASSERT_EQ(cells.size(), 4u);
    for (const auto& cell : cells) {
        EXPECT_EQ(cell.top, 0xFF0000u);
        EXPECT_EQ(cell.bottom, 0x808080u);
    }
}

TEST(HalfBlocks, RedrawsOnlyCellsThatChanged) {
    Layout l;
    l.left = 2;
    l.top = 1;
    l.width = 3;
    l.height = 1;
    const std::vector<Cell> before = {{0x010203, 0x040506}, {0x010203, 0x040506}, {0x010203, 0x040506}};
    EXPECT_EQ(drawCells(before, {}, l),
              "\x1b[2;3H\x1b[38;2;1;2;3;48;2;4;5;6m\u2580\u2580\u2580");
    auto after = before;
    after[2].bottom = 0x000000;
    EXPECT_EQ(drawCells(after, before, l), "\x1b[2;5H\x1b[38;2;1;2;3;48;2;0;0;0m\u2580");
    EXPECT_EQ(drawCells(after, after, l), "");
}

}  // namespace
}  // namespace retrace::host::terminal
