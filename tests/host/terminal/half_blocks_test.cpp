#include <gtest/gtest.h>

#include <optional>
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


TEST(TerminalKind, ComesFromTermColortermAndTheLocale) {
    struct Case {
        const char* term;
        const char* colorterm;
        const char* lcAll;
        const char* lang;
        std::optional<Colours> colours;  // nullopt: refused
        bool utf8;
    };
    const Case cases[] = {
        {"xterm-256color", "truecolor", nullptr, "en_GB.UTF-8", Colours::True, true},
        {"screen", "24bit", nullptr, "C.utf8", Colours::True, true},
        {"xterm-direct", nullptr, nullptr, "C.UTF-8", Colours::True, true},
        {"xterm-256color", nullptr, nullptr, "C.UTF-8", Colours::Xterm256, true},
        {"tmux-256color", "", nullptr, "C.UTF-8", Colours::Xterm256, true},
        {"vt100", nullptr, nullptr, "C.UTF-8", Colours::Ansi16, true},
        {"linux", nullptr, nullptr, nullptr, Colours::Ansi16, false},    // no locale: C
        {"xterm", nullptr, "C", "en_US.UTF-8", Colours::Ansi16, false},  // LC_ALL wins over LANG
        {"dumb", "truecolor", nullptr, "C.UTF-8", std::nullopt, false},
        {"unknown", nullptr, nullptr, nullptr, std::nullopt, false},
        {nullptr, nullptr, nullptr, nullptr, std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto kind = terminalKind(c.term, c.colorterm, c.lcAll, nullptr, c.lang, why);
        ASSERT_EQ(kind.has_value(), c.colours.has_value()) << (c.term ? c.term : "(unset)");
        if (!kind) {
            EXPECT_NE(why.find("cannot place its cursor"), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(kind->colours, *c.colours) << c.term;
        EXPECT_EQ(kind->utf8, c.utf8) << c.term;
    }
}

TEST(HalfBlocks, FewerColoursTakeTheNearestTheirPaletteHolds) {
    Layout l;
    l.width = 2;
    l.height = 1;
    // Pure red and a dark blue-grey over blue: 256 colours take the cube's red, the nearest grey
    // and blue; 16 take red (AA0000 is nearer than FF5555), black and blue; without UTF-8 a
    // cell is a space in the mean of its halves.
    const std::vector<Cell> cells = {{0xFF0000, 0xFF0000}, {0x101018, 0x0000AA}};
    const TerminalKind c256{Colours::Xterm256, true};
    EXPECT_EQ(drawCells(forTerminal(cells, c256), {}, l, c256), "\x1b[1;1H\x1b[38;5;196;48;5;196m\u2580\x1b[38;5;233;48;5;19m\u2580");
    const TerminalKind c16{Colours::Ansi16, true};
    EXPECT_EQ(drawCells(forTerminal(cells, c16), {}, l, c16), "\x1b[1;1H\x1b[31;41m\u2580\x1b[30;44m\u2580");
    const TerminalKind ascii{Colours::True, false};
    EXPECT_EQ(drawCells(forTerminal(cells, ascii), {}, l, ascii), "\x1b[1;1H\x1b[48;2;255;0;0m \x1b[48;2;8;8;97m ");
    // Cells that differ only in colours the terminal cannot tell apart are not drawn again.
    auto near = cells;
    near[0].top = 0xFE0101;
    EXPECT_EQ(drawCells(forTerminal(near, c16), forTerminal(cells, c16), l, c16), "");
}

}  // namespace
}  // namespace retrace::host::terminal
