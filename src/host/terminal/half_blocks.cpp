/*
 * Turns the emulated frame into terminal output. terminalKind reads the environment to pick a
 * colour mode and whether half blocks can be used. fitPicture then sizes and centres the picture.
 * sampleFrame averages the frame's RGB pixels into two colours per cell. forTerminal reduces each
 * colour to the chosen palette. drawCells writes cursor moves, SGR colours and glyphs only for
 * cells that differ from the previous cells.
 */
#include "host/terminal/half_blocks.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "machine/host_interfaces.hpp"
#include "machine/palettes.hpp"

namespace retrace::host::terminal {
namespace {

using machine::kFrameHeight;
using machine::kFrameWidth;

// The 16 colours as terminals show them by default: the VGA's text colours, in SGR order
// (black, red, green, yellow, blue, magenta, cyan, white, then the bright ones), where the VGA
// numbers red, green and blue the other way round.
const std::array<std::uint32_t, 16>& ansi16() {
    // The lambda runs once, on the first call, and every later call returns the same table.
    static const auto table = [] {
        std::array<std::uint32_t, 16> colours{};
        const auto& dac = machine::defaultTextPalette();
        for (std::size_t sgr = 0; sgr < colours.size(); ++sgr) {
            // Swaps bits 0 and 2 and keeps bits 1 and 3. For example, SGR 1 (red) reads VGA 4, SGR
            // 4 (blue) reads VGA 1, and SGR 9 reads VGA 12.
            const std::size_t vga = (sgr & 8) | (sgr & 1) << 2 | (sgr & 2) | (sgr & 4) >> 2;
            // The palette holds three bytes per entry, so the entry number is multiplied by 3 to
            // reach its red byte; the three bytes are packed as 0xRRGGBB.
            const std::size_t e = machine::kTextColourToDac[vga] * std::size_t{3};
            colours[sgr] = std::uint32_t{machine::dacTo8(dac[e])} << 16 | std::uint32_t{machine::dacTo8(dac[e + 1])} << 8 |
                           machine::dacTo8(dac[e + 2]);
        }
        return colours;
    }();
    return table;
}
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = static_cast<int>(a >> 16) - static_cast<int>(b >> 16);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    // Weighted as the eye weighs them, roughly.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

std::uint32_t nearest16(std::uint32_t rgb) {
    const auto& colours = ansi16();
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < colours.size(); ++i) {
        // The comparison is strict, so on a tie the lower index wins. The result is an index from
        // 0 to 15, not an RGB value, and it is the form colourSgr's Ansi16 case expects.
        if (distance(rgb, colours[i]) < distance(rgb, colours[best])) best = i;
    }
    return best;
}

std::uint32_t levelRgb(std::uint32_t index) {  // the colour of xterm's colour 16..255
    if (index >= 232) {
        // The grey ramp runs from 8 at index 232 to 238 at index 255, in steps of 10.
        const std::uint32_t v = 8 + 10 * (index - 232);
        return v << 16 | v << 8 | v;
    }
    const std::uint32_t i = index - 16;
    // For example, index 196 gives i = 180: 180/36 = 5 gives 255, 180/6%6 = 0 gives 0, and 180%6 =
    // 0 gives 0, so the colour is 0xFF0000.
    return static_cast<std::uint32_t>(kCubeLevels[i / 36]) << 16 | static_cast<std::uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
           static_cast<std::uint32_t>(kCubeLevels[i % 6]);
}

// The nearest of xterm's 6x6x6 cube and its 24 greys (its first 16 vary from terminal to
// terminal, so they are left out).
std::uint32_t nearest256(std::uint32_t rgb) {
    const auto level = [](std::uint32_t v) {
        std::uint32_t best = 0;
        for (std::uint32_t i = 1; i < kCubeLevels.size(); ++i) {
            if (std::abs(static_cast<int>(v) - kCubeLevels[i]) < std::abs(static_cast<int>(v) - kCubeLevels[best])) best = i;
        }
        return best;
    };
    // Each channel independently takes its nearest cube level, so grey 0x808080 gives level 1
    // three times and index 16 + 36 + 6 + 1 = 59.
    const std::uint32_t cube = 16 + 36 * level(rgb >> 16) + 6 * level((rgb >> 8) & 0xFF) + level(rgb & 0xFF);
    const std::uint32_t mean = ((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
    // The mean is rounded to the nearest step of the ramp. For example, a mean of 128 gives (128 -
    // 8 + 5) / 10 = 12, index 244, whose value is 128.
    const std::uint32_t grey = 232 + std::min<std::uint32_t>(23, mean < 8 ? 0 : (mean - 8 + 5) / 10);
    // On a tie the cube entry is chosen.
    return distance(rgb, levelRgb(grey)) < distance(rgb, levelRgb(cube)) ? grey : cube;
}

std::uint32_t mean(std::uint32_t a, std::uint32_t b) {
    // Each channel is averaged separately and rounded half up: 1 and 2 give 2.
    return (((a >> 16) + (b >> 16) + 1) / 2) << 16 | ((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + 1) / 2) << 8 |
           (((a & 0xFF) + (b & 0xFF) + 1) / 2);
}

bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang) {
    // Only the first non-empty variable decides. For example, LC_ALL=C with LANG=en_US.UTF-8 gives
    // false, and the check is case-insensitive.
    for (const char* v : {lcAll, lcCtype, lang}) {
        if (v == nullptr || *v == '\0') continue;
        std::string name(v);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    }
    return false;
}

void colourSgr(std::string& out, bool foreground, std::uint32_t colour, Colours colours) {
    switch (colours) {
        case Colours::True:
            // In true colour mode `colour` is still 0xRRGGBB; the other two modes receive a
            // palette index.
            fmt::format_to(std::back_inserter(out), "{};2;{};{};{}", foreground ? 38 : 48, colour >> 16,
                           (colour >> 8) & 0xFF, colour & 0xFF);
            break;
        case Colours::Xterm256: fmt::format_to(std::back_inserter(out), "{};5;{}", foreground ? 38 : 48, colour); break;
        case Colours::Ansi16:
            // Indexes 8 to 15 move to the bright ranges: 9 gives 91 as foreground and 101 as
            // background.
            fmt::format_to(std::back_inserter(out), "{}", (foreground ? 30 : 40) + (colour < 8 ? colour : 60 + colour - 8));
            break;
    }
}

}  // namespace

bool colortermSaysTrueColour(const char* colorterm) {
    // The match is exact and case-sensitive; an unset COLORTERM is treated as empty.
    const std::string_view c = colorterm != nullptr ? colorterm : "";
    return c == "truecolor" || c == "24bit";
}

std::optional<TerminalKind> terminalKind(const char* term, const char* colorterm, const char* lcAll,
                                         const char* lcCtype, const char* lang, std::string& why) {
    const std::string_view t = term != nullptr ? term : "";
    if (t.empty() || t == "dumb" || t == "unknown") {
        why = fmt::format("the terminal ({}) cannot place its cursor: the show needs one that can (TERM names it: "
                          "xterm, tmux, screen, linux...)",
                          t.empty() ? std::string("TERM is not set") : fmt::format("TERM={}", t));
        return std::nullopt;
    }
    TerminalKind kind;
    // True colour takes precedence, so TERM=xterm-256color with COLORTERM=24bit gives True.
    if (colortermSaysTrueColour(colorterm) || t.ends_with("-direct")) {
        kind.colours = Colours::True;
    } else if (t.find("256color") != std::string_view::npos) {
        kind.colours = Colours::Xterm256;
    } else {
        kind.colours = Colours::Ansi16;
    }
    kind.utf8 = utf8Locale(lcAll, lcCtype, lang);
    return kind;
}

std::vector<Cell> forTerminal(std::vector<Cell> cells, const TerminalKind& kind) {
    for (auto& cell : cells) {
        // Without UTF-8 both halves become the same mean before reduction, so the single
        // background colour drawCells sets shows them both.
        if (!kind.utf8) cell.top = cell.bottom = mean(cell.top, cell.bottom);
        if (kind.colours == Colours::Xterm256) {
            cell.top = nearest256(cell.top);
            cell.bottom = nearest256(cell.bottom);
        } else if (kind.colours == Colours::Ansi16) {
            cell.top = nearest16(cell.top);
            cell.bottom = nearest16(cell.bottom);
        }
    }
    return cells;
}

Layout fitPicture(int columns, int rows) {
    Layout l;
    // Negative sizes clamp to 0, which gives an empty picture; sampleFrame then returns no cells
    // and drawCells writes nothing.
    l.columns = std::max(columns, 0);
    l.rows = std::max(rows, 0);
    // Pixels are square: the picture is width x (3/4 width) pixels, height cells of two each.
    l.width = std::min(l.columns, l.rows * 8 / 3);
    l.height = std::min(l.rows, (l.width * 3 + 4) / 8);
    l.left = (l.columns - l.width) / 2;
    l.top = (l.rows - l.height) / 2;
    return l;
}

std::vector<Cell> sampleFrame(const std::uint8_t* rgb, const Layout& layout) {
    std::vector<Cell> cells(static_cast<std::size_t>(layout.width * layout.height));
    if (cells.empty()) return cells;
    const int pixelRows = layout.height * 2;
    std::vector<int> x0(static_cast<std::size_t>(layout.width + 1));
    // These are the column boundaries in the frame for each cell; the last boundary equals
    // kFrameWidth.
    for (int x = 0; x <= layout.width; ++x) x0[static_cast<std::size_t>(x)] = x * kFrameWidth / layout.width;
    for (int py = 0; py < pixelRows; ++py) {
        const int ya = py * kFrameHeight / pixelRows;
        const int yb = std::max(ya + 1, (py + 1) * kFrameHeight / pixelRows);
        for (int x = 0; x < layout.width; ++x) {
            const int xa = x0[static_cast<std::size_t>(x)];
            const int xb = std::max(xa + 1, x0[static_cast<std::size_t>(x + 1)]);
            std::uint32_t sum[3] = {0, 0, 0};
            for (int y = ya; y < yb; ++y) {
                // The frame is read row by row, kFrameWidth pixels wide, with three bytes per
                // pixel.
                const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(xa)) * 3;
                for (int k = xa; k < xb; ++k, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const auto n = static_cast<std::uint32_t>((yb - ya) * (xb - xa));
            // Each channel mean is rounded by adding n / 2 before dividing.
            const std::uint32_t colour = ((sum[0] + n / 2) / n) << 16 | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n);
            Cell& cell = cells[static_cast<std::size_t>((py / 2) * layout.width + x)];
            (py % 2 == 0 ? cell.top : cell.bottom) = colour;
        }
    }
    return cells;
}

std::string drawCells(const std::vector<Cell>& now, const std::vector<Cell>& previous, const Layout& layout,
                      const TerminalKind& kind) {
    // A size mismatch, such as an empty previous or a changed layout, draws every cell.
    const bool full = previous.size() != now.size();
    std::string out;
    // No 0xRRGGBB value or palette index can equal 0xFFFFFFFF, so the first cell drawn always sets
    // its colours.
    std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;  // none set yet
    bool cursorAfterLast = false;  // the cursor stands right after the cell drawn last
    for (int r = 0; r < layout.height; ++r) {
        // Each row begins with a cursor move, because after a row's last cell the cursor is not at
        // the picture's left edge on the next row.
        cursorAfterLast = false;
        for (int c = 0; c < layout.width; ++c) {
            const auto i = static_cast<std::size_t>(r * layout.width + c);
            if (!full && now[i] == previous[i]) {
                cursorAfterLast = false;
                continue;
            }
            // Rows and columns are 1-based in CUP, hence the + 1.
            if (!cursorAfterLast) fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", layout.top + r + 1, layout.left + c + 1);
            const Cell& cell = now[i];
            // Without half blocks a cell is a space: its background alone shows.
            const bool setFg = kind.utf8 && cell.top != fg;
            if (setFg || cell.bottom != bg) {
                out += "\x1b[";
                if (setFg) colourSgr(out, true, cell.top, kind.colours);
                // Both colours go into one SGR sequence, joined by ';'.
                if (setFg && cell.bottom != bg) out += ';';
                if (cell.bottom != bg) colourSgr(out, false, cell.bottom, kind.colours);
                out += 'm';
            }
            if (kind.utf8) fg = cell.top;
            bg = cell.bottom;
            out += kind.utf8 ? "\u2580" : " ";
            cursorAfterLast = true;
        }
    }
    return out;
}

}  // namespace retrace::host::terminal
