// The 640x400 picture on a character terminal: each cell shows two pixels, one above the
// other, as an upper half block in the top pixel's colour on the bottom pixel's colour. A
// cell is about twice as tall as wide, so the pixels come out square; the picture keeps its
// 4:3 shape, as large as the terminal allows, centred.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace retrace::host::terminal {

struct Layout {
    int columns = 0;  // the terminal's size
    int rows = 0;
    int left = 0;  // the picture's first cell, from 0
    int top = 0;
    int width = 0;  // the picture's size in cells (width pixels across, 2 x height down)
    int height = 0;
};

Layout fitPicture(int columns, int rows);

struct Cell {
    std::uint32_t top = 0;  // 0xRRGGBB
    std::uint32_t bottom = 0;
    bool operator==(const Cell&) const = default;
};

// The picture's cells, row by row: each pixel the mean of the frame's pixels under it.
std::vector<Cell> sampleFrame(const std::uint8_t* rgb640x400, const Layout& layout);

// What the terminal can show, as its environment says.
enum class Colours {
    True,  // SGR 38;2 and 48;2: COLORTERM=truecolor or 24bit, or a TERM ending in -direct
    Xterm256,  // SGR 38;5: a TERM with 256color in it
    Ansi16,    // SGR 30-37, 90-97 and 40-47, 100-107: any other TERM
};
struct TerminalKind {
    Colours colours = Colours::True;
    bool utf8 = true;  // half blocks; else a space in the mean of its two pixels, in any charset
};

// Whether COLORTERM says the terminal takes 24-bit colour (truecolor or 24bit).
bool colortermSaysTrueColour(const char* colorterm);

// From TERM, COLORTERM and the locale (LC_ALL, LC_CTYPE, LANG: the first set). A terminal that
// cannot place its cursor (TERM unset, dumb or unknown) gets nullopt and `why` says so.
std::optional<TerminalKind> terminalKind(const char* term, const char* colorterm, const char* lcAll,
                                         const char* lcCtype, const char* lang, std::string& why);

// The cells in the terminal's colours: each the nearest colour its palette holds, so that
// cells alike on the terminal are not drawn again. Without UTF-8 both halves take their mean.
std::vector<Cell> forTerminal(std::vector<Cell> cells, const TerminalKind& kind);

// Escape sequences that turn the screen showing `previous` into one showing `now` (cells from
// forTerminal: colour SGR and cursor moves, only the cells that differ). Empty previous: draws
// every cell.
std::string drawCells(const std::vector<Cell>& now, const std::vector<Cell>& previous, const Layout& layout,
                      const TerminalKind& kind = {});

}  // namespace retrace::host::terminal
