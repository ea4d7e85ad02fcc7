// The window's own keys, one row each: what the window does with them, their names and help.
// The event loop, `play --help`, a bundle's --help, the man page and the README's list come
// from this table. A window key never reaches the PC, pressed, held or let go.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace retrace::host::window {

enum class WindowAction : std::uint8_t { Inspector, Pause, Step, Restart, Fast, Slow, Fullscreen, Screenshot };

struct KeyChord {
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    std::uint16_t modifiers = 0;  // KMOD_ bits, one of which must be held; 0: none needed
};

struct WindowKey {
    std::array<KeyChord, 2> chords;  // the second SDL_SCANCODE_UNKNOWN where there is one
    std::string_view names;          // as the help names the chords
    WindowAction action;
    bool whileHeld = false;  // acts again on every repeat of a held key
    std::string_view help;
};

std::span<const WindowKey> windowKeys();

// The table as help lines ("  F2              pause or go on\n"); without the screenshot's row
// where there is nowhere to write screenshots (a bundle).
std::string windowKeysHelp(bool screenshots = true);

// Sorts the window's key events: a window key's events are kept from the PC, and its press (or
// repeat, for keys that act while held) gives its action. A chord's release is kept too,
// whichever of its keys is let go first.
class WindowKeyFilter {
public:
    struct Verdict {
        bool taken = false;  // the window's: not for the PC
        std::optional<WindowAction> action;
    };
    Verdict sort(SDL_Scancode key, std::uint16_t modifiers, bool down, bool repeat);

private:
    std::bitset<SDL_NUM_SCANCODES> held_;
};

}  // namespace retrace::host::window
