/*
 * Converts an 80x25 text screen of character and attribute byte pairs to the tagged text notation
 * and back. endScreenToText walks each row, writes a colour tag wherever a cell's attribute
 * differs from the one carried over, doubles '{', and drops trailing blanks and trailing empty
 * rows. parseEndScreenText reads the text through TextReader, tracking the current attribute, row
 * and column. It pads each row with spaces in the attribute in force and records rowsWritten. Both
 * directions start from attribute 07h and carry it across rows, so a dropped blank in the writer
 * is restored by the reader's padding.
 */
#include "host/authoring/end_screen_text.hpp"

#include <array>

#include <fmt/format.h>

#include "host/authoring/text_input.hpp"
#include "host/common/cp437.hpp"

namespace retrace::host::authoring {
namespace {

// The index is the attribute's 4-bit colour number; only entries 0..7 can be backgrounds, because
// bit 7 of an attribute is blink.
constexpr std::array<std::string_view, 16> kColours = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "light-grey",
    "dark-grey", "light-blue", "light-green", "light-cyan", "light-red", "light-magenta", "yellow", "white"};
// Light-grey on black: the writer and the reader both start from it, so text with no tags at all
// means this colour.
constexpr std::uint8_t kStartAttribute = 0x07;

// Returns the colour number 0..15, or -1 for an unknown name; every caller turns -1 into an error.
int colourByName(std::string_view name) {
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        if (kColours[i] == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::span<const std::string_view> colourNames() { return kColours; }

std::string attributeName(std::uint8_t a) {
    // The low nibble is the foreground and bits 4..6 are the background, with bit 7 added as "
    // blink"; for example 9Eh gives "yellow on blue blink".
    std::string s = fmt::format("{} on {}", kColours[a & 0x0F], kColours[a >> 4 & 0x07]);
    if ((a & 0x80) != 0) s += " blink";
    return s;
}

// The screen is read as 25 rows of 160 bytes (80 cells of character then attribute), so it must
// hold at least 4000 bytes.
std::string endScreenToText(std::span<const std::uint8_t> screen) {
    std::string out;
    std::uint8_t attribute = kStartAttribute;
    // Rows are collected first so that empty rows at the bottom can be dropped afterwards.
    std::array<std::string, kTextRows> lines;
    for (int row = 0; row < kTextRows; ++row) {
        std::string& line = lines[static_cast<std::size_t>(row)];
        // Trailing spaces in the colour in force there are filled in again on reading.
        int end = kTextColumns;
        std::uint8_t a = attribute;
        // Only the last assignment survives, so a ends as the attribute of the row's final cell;
        // that is the colour the reader pads with, so only trailing spaces in it can be left out.
        for (int col = 0; col < kTextColumns; ++col) a = screen[static_cast<std::size_t>(row * 160 + col * 2 + 1)];
        while (end > 0 && screen[static_cast<std::size_t>(row * 160 + (end - 1) * 2)] == ' ' &&
               screen[static_cast<std::size_t>(row * 160 + (end - 1) * 2 + 1)] == a) {
            --end;
        }
        for (int col = 0; col < kTextColumns; ++col) {
            const auto cell = static_cast<std::size_t>(row * 160 + col * 2);
            const std::uint8_t ch = screen[cell];
            const std::uint8_t at = screen[cell + 1];
            // Past the kept cells, stop only once the carried attribute already equals the padding
            // colour. Otherwise one more cell is written with its tag; for example, an all-blank
            // row in a new colour becomes the tag plus one space.
            if (col >= end && at == attribute) break;
            if (at != attribute) {
                line += fmt::format("{{{}}}", attributeName(at));
                attribute = at;
            }
            // A single '{' opens a tag in the notation, so a literal brace is written as two.
            if (ch == '{') {
                line += "{{";
            } else {
                appendUtf8(line, cp437ToUnicode(ch));
            }
        }
    }
    // An empty line means every cell was a space in the carried attribute, which is exactly what
    // the reader fills missing rows with, so trailing empty lines can go. Every kept line, the
    // last included, ends in '\n'.
    int rows = kTextRows;
    while (rows > 0 && lines[static_cast<std::size_t>(rows - 1)].empty()) --rows;
    for (int row = 0; row < rows; ++row) {
        out += lines[static_cast<std::size_t>(row)];
        out += '\n';
    }
    return out;
}

// file is used only to name the place in error messages.
EndScreen parseEndScreenText(std::string_view text, std::string_view file) {
    EndScreen screen;
    TextReader in(text, file);
    std::uint8_t attribute = kStartAttribute;
    int row = 0;
    int col = 0;
    // Pads from the current column to column 80 with spaces in the current attribute, leaving col
    // at 80.
    const auto fillRow = [&] {
        for (; col < kTextColumns; ++col) {
            const auto cell = static_cast<std::size_t>(row * 160 + col * 2);
            screen.cells[cell] = ' ';
            screen.cells[cell + 1] = attribute;
        }
    };
    // Set by any cell that is not a space in the start colour, which is the rule for rowsWritten.
    bool rowHasContent = false;
    while (!in.atEnd()) {
        const TextPos here = in.pos();
        std::int32_t c = in.next();
        // For CRLF the '\r' is skipped, and the '\n' ends the row on the next turn.
        if (c == '\r' && in.peek() == '\n') continue;
        if (c == '\n') {
            // row counts from 0, so a newline at row 25 would open a 26th row. A file may end with
            // the 25th row's newline, but not with a blank line after it.
            if (row >= kTextRows) failAt(file, here, "the end screen has 25 rows; this is row 26");
            fillRow();
            // Blank rows leave rowsWritten alone, but a later row with content raises it past
            // them.
            if (rowHasContent) screen.rowsWritten = row + 1;
            ++row;
            col = 0;
            rowHasContent = false;
            continue;
        }
        if (row >= kTextRows) failAt(file, here, "the end screen has 25 rows; this is row 26");
        if (c == '{' && in.peek() != '{') {
            const auto words = readTagWords(in, here);
            // An empty tag or one whose first word starts with '#' is a comment and changes
            // nothing.
            if (words.empty() || words[0].text.starts_with('#')) continue;
            if (words[0].text == "attr") {
                if (words.size() != 2) failAt(file, words[0].pos, "{attr N} takes one number");
                // {attr N} sets the whole byte directly, up to 255, blink bit included.
                attribute = static_cast<std::uint8_t>(parseNumber(in, words[1], 255, "an attribute"));
                continue;
            }
            // A colour tag is [foreground] [on background] [blink] in that order. A part left out
            // keeps the current attribute's value, except blink, which is cleared unless named;
            // after {white on red blink}, {yellow} gives 4Eh.
            std::size_t w = 0;
            int fg = attribute & 0x0F;
            int bg = attribute >> 4 & 0x07;
            bool blink = false;
            if (w < words.size() && words[w].text != "on" && words[w].text != "blink") {
                fg = colourByName(words[w].text);
                if (fg < 0) {
                    failAt(file, words[w].pos,
                           fmt::format("unknown colour \"{}\": known are black, blue, green, cyan, red, magenta, "
                                       "brown, light-grey, dark-grey, light-blue, light-green, light-cyan, "
                                       "light-red, light-magenta, yellow, white",
                                       words[w].text));
                }
                ++w;
            }
            if (w < words.size() && words[w].text == "on") {
                ++w;
                if (w == words.size()) failAt(file, words[w - 1].pos, "\"on\" needs a background colour");
                bg = colourByName(words[w].text);
                // colourByName accepts all 16 names, so backgrounds past 7 are refused here.
                if (bg < 0 || bg > 7) {
                    failAt(file, words[w].pos,
                           fmt::format("\"{}\" is no background colour: backgrounds are black, blue, green, cyan, "
                                       "red, magenta, brown, light-grey",
                                       words[w].text));
                }
                ++w;
            }
            if (w < words.size() && words[w].text == "blink") {
                blink = true;
                ++w;
            }
            if (w != words.size()) failAt(file, words[w].pos, fmt::format("unexpected \"{}\" in a colour tag", words[w].text));
            // For example, {yellow on blue} gives 14 | 1 << 4 = 1Eh.
            attribute = static_cast<std::uint8_t>(fg | bg << 4 | (blink ? 0x80 : 0));
            continue;
        }
        if (c == '{') in.next();
        const auto b = unicodeToCp437(static_cast<std::uint32_t>(c));
        // Tested before the general code page check, so a tab always gets this message with its
        // hint.
        if (c == '\t') failAt(file, here, "a tab: write spaces, or \u25CB for the character 09h");
        if (!b) failAt(file, here, fmt::format("character U+{:04X} is not in code page 437", c));
        // Checked before the cell index is formed, so an 81st character cannot write into the next
        // row's cells.
        if (col >= kTextColumns) failAt(file, here, "a row holds 80 characters; this is the 81st");
        const auto cell = static_cast<std::size_t>(row * 160 + col * 2);
        screen.cells[cell] = *b;
        screen.cells[cell + 1] = attribute;
        if (*b != ' ' || attribute != kStartAttribute) rowHasContent = true;
        ++col;
    }
    // A last row without a newline is padded and counted like any other. Rows never reached are
    // filled in the attribute left in force at the end of the text.
    if (row < kTextRows) {
        if (col > 0) {
            fillRow();
            if (rowHasContent) screen.rowsWritten = row + 1;
            ++row;
        }
        for (; row < kTextRows; ++row) {
            col = 0;
            fillRow();
        }
    }
    return screen;
}

}  // namespace retrace::host::authoring
