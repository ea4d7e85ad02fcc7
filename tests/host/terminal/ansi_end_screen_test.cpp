/*
 * Checks how an 80 by 25 text screen, with a glyph byte and an attribute byte per cell, is turned
 * into terminal text. The output may hold only SGR colour sequences and no control bytes. Trailing
 * blank cells are dropped unless their background is coloured, and glyph bytes become UTF-8
 * characters. Rows run to the later of the last non-blank row and the cursor. The helpers build
 * screens cell by cell, and withoutColours strips the colour sequences so the plain text can be
 * compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/terminal/ansi_end_screen.hpp"

namespace retrace::host {
namespace {

using Screen = std::array<std::uint8_t, 4000>;

// Every cell is a space in attribute 0x07, grey on black, so the renderer treats the whole screen
// as blank.
Screen blankScreen() {
    Screen s{};
    for (std::size_t i = 0; i < s.size(); i += 2) {
        s[i] = 0x20;
        s[i + 1] = 0x07;
    }
    return s;
}

// Each cell is at (row * 80 + column + i) * 2, so text that passes column 79 runs on into the next
// row.
void put(Screen& s, int row, int column, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto cell = static_cast<std::size_t>(row * 80 + column) + i;
        s[cell * 2] = static_cast<std::uint8_t>(text[i]);
        s[cell * 2 + 1] = attr;
    }
}

// The text with every SGR sequence taken out; fails on any other escape sequence.
std::string withoutColours(const std::string& out) {
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\x1b') {
            plain += out[i];
            continue;
        }
        // The whole sequence is ESC '[' digits-or-semicolons 'm'. Setting i to j skips past the
        // 'm', because the loop's ++i steps over it.
        EXPECT_EQ(out[i + 1], '[');
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
        EXPECT_EQ(out[j], 'm') << "not a colour sequence at " << i;
        i = j;
    }
    return plain;
}

TEST(EndScreen, NoByteOfTheScreenReachesTheTerminalAsAControlCharacter) {
    Screen s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7);  // every value, any attribute
    const std::string out = renderEndScreen(s, 24, TerminalColours::TrueColour);
    const std::string plain = withoutColours(out);
    for (const char c : plain) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 || u == '\n') << "control byte " << int(u);
    }
}

TEST(EndScreen, RowsRunThroughTheLastShownRowAndAtLeastToTheCursor) {
    struct Case {
        const char* name;
        int textRow;  // -1: none
        int cursorRow;
        int lines;
    };
    // The expected count is max(textRow + 1, cursorRow). Text on row 10 with the cursor on row 0
    // gives 11, and a blank screen with the cursor at the top gives none.
    const Case cases[] = {
        {"exit text moved the cursor below the screen", 2, 5, 5},
        {"cursor on the row after the text", 2, 3, 3},
        {"text below the cursor is still shown", 10, 0, 11},
        {"blank screen, cursor at the top", -1, 0, 0},
        {"cursor on a row holding text", 4, 4, 5},
        {"full screen", 24, 24, 25},
    };
    for (const auto& c : cases) {
        Screen s = blankScreen();
        if (c.textRow >= 0) put(s, c.textRow, 0, "hi", 0x07);
        const std::string out = renderEndScreen(s, c.cursorRow, TerminalColours::Ansi16);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines) << c.name;
    }
}

TEST(EndScreen, TrailingBlankCellsAreLeftOutButColouredBackgroundsKept) {
    Screen s = blankScreen();
    put(s, 0, 0, "ab", 0x07);
    put(s, 1, 10, "  ", 0x10);  // blue background, no glyph
    put(s, 2, 0, std::string_view("\0\xFF", 2), 0x07);
    // Row 1 keeps ten plain spaces before the two blue ones, twelve in all. Row 2's glyphs 0 and
    // 0xFF show as blanks and are dropped, leaving an empty line.
    const std::string plain = withoutColours(renderEndScreen(s, 3, TerminalColours::Ansi16));
    EXPECT_EQ(plain, "ab\n            \n\n");
}

// Attribute 0x1E is foreground 0xE, bright yellow (93), on background 1, blue (44). Bit 7 of 0xC4
// adds blink (5). Each run of equal attributes opens with a reset (0), and the line ends with one.
TEST(EndScreen, AttributesBecomeColours) {
    Screen s = blankScreen();
    put(s, 0, 0, "A", 0x1E);  // yellow on blue
    put(s, 0, 1, "B", 0x1E);
    put(s, 0, 2, "C", 0xC4);  // blinking red on red
    put(s, 0, 3, "D", 0x06);  // brown
    EXPECT_EQ(renderEndScreen(s, 1, TerminalColours::Ansi16),
              "\x1b[0;93;44mAB\x1b[0;5;31;41mC\x1b[0;33;40mD\x1b[0m\n");
    EXPECT_EQ(renderEndScreen(s, 1, TerminalColours::TrueColour),
              "\x1b[0;38;2;255;255;85;48;2;0;0;170mAB\x1b[0;5;38;2;170;0;0;48;2;170;0;0mC"
              "\x1b[0;38;2;170;85;0;48;2;0;0;0mD\x1b[0m\n");
}

// Bytes 0xC9, 0xCD and 0xBB are box corners and a line, and 0x01 is a smiling face.
TEST(EndScreen, GlyphsAreUtf8) {
    Screen s = blankScreen();
    put(s, 0, 0, "\xC9\xCD\xBB\x01", 0x07);
    EXPECT_EQ(withoutColours(renderEndScreen(s, 1, TerminalColours::Ansi16)), "\u2554\u2550\u2557\u263A\n");
}

}  // namespace
}  // namespace retrace::host
