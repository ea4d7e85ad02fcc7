// Host keys as a PC keyboard sends them: scan code set 1 bytes, the make code on a press and
// on every repeat of a held key, the break code (make | 80h) on release, extended keys with an
// E0h prefix, and the multi-byte sequences of Print Screen and Pause.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace retrace::host::window {

enum class KeyAction { Press, Repeat, Release };

// The bytes the keyboard sends; empty for keys a PC keyboard does not have.
std::vector<std::uint8_t> scanCodesFor(SDL_Scancode key, KeyAction action);

}  // namespace retrace::host::window
