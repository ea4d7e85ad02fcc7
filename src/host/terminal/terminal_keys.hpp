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

// The scan code set 1 bytes for one read of terminal input. A lone ESC (or ESC ESC) is the
// Esc key: a terminal sends a key's escape sequence in one piece.
std::vector<std::uint8_t> scanCodesForInput(std::span<const std::uint8_t> bytes);

}  // namespace retrace::host::terminal
