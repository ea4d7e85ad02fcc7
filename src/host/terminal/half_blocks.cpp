#include "host/terminal/half_blocks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "machine/host_interfaces.hpp"

namespace retrace::host::terminal {
namespace {

using machine::kFrameHeight;
using machine::kFrameWidth;

}  // namespace

Layout fitPicture(int columns, int rows) {
    Layout l;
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
    for (int x = 0; x <= layout.width; ++x) x0[static_cast<std::size_t>(x)] = x * kFrameWidth / layout.width;
    for (int py = 0; py < pixelRows; ++py) {
        const int ya = py * kFrameHeight / pixelRows;
        const int yb = std::max(ya + 1, (py + 1) * kFrameHeight / pixelRows);
        for (int x = 0; x < layout.width; ++x) {
            const int xa = x0[static_cast<std::size_t>(x)];
            const int xb = std::max(xa + 1, x0[static_cast<std::size_t>(x + 1)]);
            std::uint32_t sum[3] = {0, 0, 0};
            for (int y = ya; y < yb; ++y) {
                const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(xa)) * 3;
                for (int k = xa; k < xb; ++k, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const auto n = static_cast<std::uint32_t>((yb - ya) * (xb - xa));
            const std::uint32_t colour = ((sum[0] + n / 2) / n) << 16 | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n);
            Cell& cell = cells[static_cast<std::size_t>((py / 2) * layout.width + x)];
            (py % 2 == 0 ? cell.top : cell.bottom) = colour;
        }
    }
    return cells;
}

std::string drawCells(const std::vector<Cell>& now, const std::vector<Cell>& previous, const Layout& layout) {
    const bool full = previous.size() != now.size();
    std::string out;
    std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;  // none set yet
    bool cursorAfterLast = false;  // the cursor stands right after the cell drawn last
    for (int r = 0; r < layout.height; ++r) {
        cursorAfterLast = false;
        for (int c = 0; c < layout.width; ++c) {
            const auto i = static_cast<std::size_t>(r * layout.width + c);
            if (!full && now[i] == previous[i]) {
                cursorAfterLast = false;
                continue;
            }
            if (!cursorAfterLast) fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", layout.top + r + 1, layout.left + c + 1);
            const Cell& cell = now[i];
            if (cell.top != fg && cell.bottom != bg) {
                fmt::format_to(std::back_inserter(out), "\x1b[38;2;{};{};{};48;2;{};{};{}m", cell.top >> 16, (cell.top >> 8) & 0xFF,
                               cell.top & 0xFF, cell.bottom >> 16, (cell.bottom >> 8) & 0xFF, cell.bottom & 0xFF);
            } else if (cell.top != fg) {
                fmt::format_to(std::back_inserter(out), "\x1b[38;2;{};{};{}m", cell.top >> 16, (cell.top >> 8) & 0xFF, cell.top & 0xFF);
            } else if (cell.bottom != bg) {
                fmt::format_to(std::back_inserter(out), "\x1b[48;2;{};{};{}m", cell.bottom >> 16, (cell.bottom >> 8) & 0xFF,
                               cell.bottom & 0xFF);
            }
            fg = cell.top;
            bg = cell.bottom;
            out += "\u2580";
            cursorAfterLast = true;
        }
    }
    return out;
}

}  // namespace retrace::host::terminal
