// The 640x400 picture on a character terminal: each cell shows two pixels, one above the
// other, as an upper half block in the top pixel's colour on the bottom pixel's colour. A
// cell is about twice as tall as wide, so the pixels come out square; the picture keeps its
// 4:3 shape, as large as the terminal allows, centred.
#pragma once

#include <cstdint>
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

// Escape sequences that turn the screen showing `previous` into one showing `now` (24-bit
// colour SGR and cursor moves, only the cells that differ). Empty previous: draws every cell.
std::string drawCells(const std::vector<Cell>& now, const std::vector<Cell>& previous, const Layout& layout);

}  // namespace retrace::host::terminal
