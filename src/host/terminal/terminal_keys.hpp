// Terminal input as PC keys. A terminal reports characters, not key presses or releases, so
// each recognised character becomes a press and release of one key. Esc is Esc; '-' and '+'
// stand for the keypad's minus and plus (the show's own keys); letters, digits, space, Enter
// and Backspace are the keys that type them. Escape sequences (arrows, function keys, mouse)
// are skipped whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace retrace::host::terminal {

// Terminal input read after read: the keys as scan code set 1 bytes, and the cursor position
// reports (ESC [ row ; column R) the terminal sent in answer to ESC [ 6n. An ESC not followed by
// '[' or 'O' is the Esc key (a terminal sends a key's escape sequence in one piece); an escape
// sequence cut off at the end of a read is held for the next.
class InputDecoder {
public:
    struct Decoded {
        std::vector<std::uint8_t> codes;
        int positionReports = 0;
    };
    Decoded feed(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> held_;
};

// The scan codes for one read on its own.
std::vector<std::uint8_t> scanCodesForInput(std::span<const std::uint8_t> bytes);

}  // namespace retrace::host::terminal
