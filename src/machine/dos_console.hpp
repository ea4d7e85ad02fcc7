// The text console DOS and the video BIOS write to: a cursor over the VGA's 80x25 text memory.
// Teletype output as the BIOS does it: line feed, carriage return, backspace and bell are
// controls, every other byte a character; the screen scrolls up at its bottom, the new row
// blank in light grey on black.
#pragma once

#include <cstdint>

#include "machine/vga.hpp"

namespace retrace::machine {

class DosConsole {
public:
    explicit DosConsole(Vga& vga) : vga_(vga) {}
    void home() { row_ = column_ = 0; }
    void teletype(std::uint8_t ch);
    [[nodiscard]] int row() const { return row_; }
    [[nodiscard]] int column() const { return column_; }

private:
    void lineFeed();
    void scrollUp();

    Vga& vga_;
    int row_ = 0;
    int column_ = 0;
};

}  // namespace retrace::machine
