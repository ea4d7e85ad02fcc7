/*
 * Renders the text screen the program left as lines of ANSI-coloured UTF-8 for a terminal. Cells
 * are read as character and attribute byte pairs; each row is trimmed of trailing invisible cells
 * and clipped to the terminal's width, a colour sequence is sent only where the attribute changes,
 * and rows past the cursor are dropped unless something visible follows.
 */
#include "host/terminal/ansi_end_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "host/common/cp437.hpp"
#include "host/terminal/half_blocks.hpp"
#include "machine/palettes.hpp"

namespace retrace::host {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

bool blankGlyph(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// A cell shows nothing when its glyph is blank and its background black.
bool invisible(std::uint8_t ch, std::uint8_t attr) { return blankGlyph(ch) && (attr & 0x70) == 0; }

// SGR colour index of text colour c: the VGA numbers red, green and blue the other way round.
int ansiIndex(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

std::string sgr(std::uint8_t attr, TerminalColours colours) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool blink = (attr & 0x80) != 0;
    // Each sequence starts from 0, so blink or colour from the previous cell never carries over.
    std::string s = blink ? "\x1b[0;5;" : "\x1b[0;";
    if (colours == TerminalColours::Ansi16) {
        s += fmt::format("{};{}m", (fg & 8) != 0 ? 90 + ansiIndex(fg & 7) : 30 + ansiIndex(fg), 40 + ansiIndex(bg));
        return s;
    }
    const auto& dac = machine::defaultTextPalette();
    const auto rgb = [&](int c) {
        const std::size_t e = machine::kTextColourToDac[static_cast<std::size_t>(c)] * std::size_t{3};
        // Scales a 6-bit DAC value to 8 bits: 63 gives 255, 0 gives 0.
        const auto to8 = [](std::uint8_t v) { return (v << 2) | (v >> 4); };
        return fmt::format("{};{};{}", to8(dac[e]), to8(dac[e + 1]), to8(dac[e + 2]));
    };
    s += fmt::format("38;2;{};48;2;{}m", rgb(fg), rgb(bg));
    return s;
}

}  // namespace

TerminalColours terminalColoursFromEnvironment() {
    return terminal::colortermSaysTrueColour(std::getenv("COLORTERM")) ? TerminalColours::TrueColour
                                                                       : TerminalColours::Ansi16;
}

std::string renderEndScreen(std::span<const std::uint8_t, 4000> screen, int cursorRow, TerminalColours colours,
                            int columns) {
    const auto ch = [&](int r, int c) { return screen[static_cast<std::size_t>(r * kColumns + c) * 2]; };
    const auto attr = [&](int r, int c) { return screen[static_cast<std::size_t>(r * kColumns + c) * 2 + 1]; };
    const auto rowEnd = [&](int r) {  // one past the last visible cell
        int end = kColumns;
        while (end > 0 && invisible(ch(r, end - 1), attr(r, end - 1))) --end;
        return end;
    };
    // Rows above the cursor are always kept; below it, rows down to the last one with something
    // visible. With the cursor on row 3, rows 0..2 print even if blank.
    int last = std::min(cursorRow, kRows) - 1;
    for (int r = kRows - 1; r > last; --r) {
        if (rowEnd(r) > 0) {
            last = r;
            break;
        }
    }
    std::string out;
    for (int r = 0; r <= last; ++r) {
        // Trimming comes before the clip, and a width under 1 is treated as 1.
        const int end = std::min(rowEnd(r), std::max(columns, 1));
        int current = -1;
        for (int c = 0; c < end; ++c) {
            if (attr(r, c) != current) {
                current = attr(r, c);
                out += sgr(attr(r, c), colours);
            }
            appendUtf8(out, cp437Shown(ch(r, c)));
        }
        if (end > 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

}  // namespace retrace::host
