/*
 * Turns an 80 x 25 text screen, held as 4000 bytes of character-and-attribute pairs, into terminal
 * text. Each visible character is written as UTF-8 through cp437ToUnicode and appendUtf8. Colour
 * changes are emitted as SGR escapes, either the 16-colour codes or 24-bit RGB taken from the
 * default text palette, as chosen by terminalColoursFromEnvironment. Trailing invisible cells and
 * rows are dropped, but every row above the cursor row is kept.
 */
#include "host/end_screen.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "machine/palettes.hpp"

namespace retrace::host {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

constexpr std::array<char16_t, 32> kLow = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr std::array<char16_t, 128> kHigh = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',  // 80
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',  // 90
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',  // A0
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',  // B0
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',  // C0
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',  // D0
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',  // E0
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',  // F0
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u' '};

// Bytes 00h, 20h and FFh draw nothing on screen.
bool blankGlyph(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// A cell shows nothing when its glyph is blank and its background black.
bool invisible(std::uint8_t ch, std::uint8_t attr) { return blankGlyph(ch) && (attr & 0x70) == 0; }

// SGR colour index of text colour c: the VGA numbers red, green and blue the other way round.
int ansiIndex(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

// Bits 0..3 of attr are the text colour, bits 4..6 the background, and bit 7 blink.
std::string sgr(std::uint8_t attr, TerminalColours colours) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool blink = (attr & 0x80) != 0;
    // Each escape starts with a reset, so no setting from the previous run of cells carries over.
    std::string s = blink ? "\x1b[0;5;" : "\x1b[0;";
    if (colours == TerminalColours::Ansi16) {
        // A text colour with bit 3 set uses the bright range 90..97; otherwise it uses 30..37.
        s += fmt::format("{};{}m", (fg & 8) != 0 ? 90 + ansiIndex(fg & 7) : 30 + ansiIndex(fg), 40 + ansiIndex(bg));
        return s;
    }
    const auto& dac = machine::defaultTextPalette();
    const auto rgb = [&](int c) {
        const std::size_t e = machine::kTextColourToDac[static_cast<std::size_t>(c)] * std::size_t{3};
        // Widens a 6-bit DAC value to 8 bits by repeating its top bits at the bottom, so 63
        // becomes 255 and 42 becomes 170.
        const auto to8 = [](std::uint8_t v) { return (v << 2) | (v >> 4); };
        return fmt::format("{};{};{}", to8(dac[e]), to8(dac[e + 1]), to8(dac[e + 2]));
    };
    s += fmt::format("38;2;{};48;2;{}m", rgb(fg), rgb(bg));
    return s;
}

}  // namespace

// Bytes 20h..7Eh map to the same code point; 7Fh and the ranges outside that come from the tables.
char32_t cp437ToUnicode(std::uint8_t b) {
    if (b < 0x20) return kLow[b];
    if (b == 0x7F) return U'\u2302';
    if (b >= 0x80) return kHigh[b - 0x80];
    return b;
}

// Handles code points below U+10000 in one to three bytes; for example U+2591 becomes E2 96 91.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

TerminalColours terminalColoursFromEnvironment() {
    const char* colorterm = std::getenv("COLORTERM");
    const std::string_view v = colorterm != nullptr ? colorterm : "";
    return v == "truecolor" || v == "24bit" ? TerminalColours::TrueColour : TerminalColours::Ansi16;
}

std::string renderEndScreen(std::span<const std::uint8_t, 4000> screen, int cursorRow, TerminalColours colours) {
    const auto ch = [&](int r, int c) { return screen[static_cast<std::size_t>(r * kColumns + c) * 2]; };
    const auto attr = [&](int r, int c) { return screen[static_cast<std::size_t>(r * kColumns + c) * 2 + 1]; };
    const auto rowEnd = [&](int r) {  // one past the last visible cell
        int end = kColumns;
        while (end > 0 && invisible(ch(r, end - 1), attr(r, end - 1))) --end;
        return end;
    };
    // Rows before the cursor row are always printed. Below it, the scan keeps rows down to the
    // lowest one with a visible cell. With cursorRow 3, rows 0..2 are kept, and if row 10 is the
    // lowest visible row then rows 0..10 are printed. With cursorRow 0 and a blank screen the
    // result is empty.
    int last = std::min(cursorRow, kRows) - 1;
    for (int r = kRows - 1; r > last; --r) {
        if (rowEnd(r) > 0) {
            last = r;
            break;
        }
    }
    std::string out;
    for (int r = 0; r <= last; ++r) {
        const int end = rowEnd(r);
        // Starting at -1, which no attribute byte can equal, forces an escape before the first
        // cell of each row.
        int current = -1;
        for (int c = 0; c < end; ++c) {
            if (attr(r, c) != current) {
                current = attr(r, c);
                out += sgr(attr(r, c), colours);
            }
            appendUtf8(out, cp437ToUnicode(ch(r, c)));
        }
        // Resetting before the newline stops a background colour from filling the rest of the
        // terminal line.
        if (end > 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

}  // namespace retrace::host
