/*
 * Moves a row and column cursor over the VGA text memory, writing character bytes and scrolling
 * when a line feed reaches the last row.
 */
#include "machine/dos_console.hpp"

#include <algorithm>
#include <cstddef>

namespace retrace::machine {

void DosConsole::teletype(std::uint8_t ch) {
    switch (ch) {
        case 0x0A: lineFeed(); return;
        case 0x0D: column_ = 0; return;
        case 0x08:
            if (column_ > 0) --column_;
            return;
        case 0x07: return;
        default: break;
    }
    auto text = vga_.textMemory();
    // Each cell is two bytes, character then attribute. Only the character is written, so row 2
    // column 5 sets byte 330 and its colour stays.
    text[std::size_t(row_ * Vga::kTextColumns + column_) * 2] = ch;
    if (++column_ == Vga::kTextColumns) {
        column_ = 0;
        lineFeed();
    }
}

void DosConsole::lineFeed() {
    if (row_ == Vga::kTextRows - 1) scrollUp();
    else ++row_;
}

void DosConsole::scrollUp() {
    auto text = vga_.textMemory();
    constexpr std::size_t kRow = Vga::kTextColumns * 2;
    constexpr std::size_t kScreen = kRow * Vga::kTextRows;
    // Moves every row but the first up by one row; the last row is blanked after.
    std::copy(text.begin() + kRow, text.begin() + kScreen, text.begin());
    for (std::size_t i = kScreen - kRow; i < kScreen; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
    }
}

}  // namespace retrace::machine
