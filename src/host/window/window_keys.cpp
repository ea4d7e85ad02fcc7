/*
 * Keeps the window's own keys in one table: each row has its chords, the names shown in help, the
 * action, whether holding repeats it, and the help text. windowKeys exposes the table,
 * windowKeysHelp formats it, and WindowKeyFilter::sort decides per key event whether the window
 * takes it, remembering in held_ which keys it took so their releases stay away from the PC too.
 */
#include "host/window/window_keys.hpp"

#include <fmt/format.h>

namespace retrace::host::window {
namespace {

constexpr std::uint16_t kAlt = KMOD_ALT;
constexpr std::uint16_t kCtrl = KMOD_CTRL;

const WindowKey kKeys[] = {
    {{{{SDL_SCANCODE_F1}, {SDL_SCANCODE_TAB}}}, "F1, Tab", WindowAction::Inspector, false,
     "show or hide the inspector beside the picture (frame, script position, speed, colour cycles, DAC colours, "
     "band rows); the window grows by its width"},
    {{{{SDL_SCANCODE_F2}, {}}}, "F2", WindowAction::Pause, false, "pause or go on"},
    {{{{SDL_SCANCODE_F3}, {}}}, "F3", WindowAction::Step, true, "one frame on while paused (held: frame after frame)"},
    {{{{SDL_SCANCODE_F4}, {}}}, "F4", WindowAction::Restart, false, "start the show again"},
    {{{{SDL_SCANCODE_F6}, {}}}, "F6", WindowAction::Fast, false, "fast forward, 8 times the speed, or back to it"},
    {{{{SDL_SCANCODE_F7}, {}}}, "F7", WindowAction::Slow, false, "slow motion, a quarter of the speed, or back to it"},
    {{{{SDL_SCANCODE_F11}, {SDL_SCANCODE_RETURN, kAlt}}}, "F11, Alt+Enter", WindowAction::Fullscreen, false,
     "switch fullscreen"},
    {{{{SDL_SCANCODE_F12}, {SDL_SCANCODE_F5, kCtrl}}}, "F12, Ctrl+F5", WindowAction::Screenshot, false,
     "write the frame on screen as NAME-FRAME.png, as retrace shot writes that frame; the title says where"},
};

}  // namespace

std::span<const WindowKey> windowKeys() { return kKeys; }

std::string windowKeysHelp(bool screenshots) {
    std::string text;
    for (const WindowKey& key : kKeys) {
        // Without a shot writer the screenshot row is left out of the help.
        if (!screenshots && key.action == WindowAction::Screenshot) continue;
        text += fmt::format("  {:<16}{}\n", key.names, key.help);
    }
    return text;
}

WindowKeyFilter::Verdict WindowKeyFilter::sort(SDL_Scancode key, std::uint16_t modifiers, bool down, bool repeat) {
    // Scancodes outside SDL's range get the default verdict, which keeps the held_ index inside
    // its bounds.
    if (key < 0 || key >= SDL_NUM_SCANCODES) return {};
    const auto index = static_cast<std::size_t>(key);
    for (const WindowKey& row : kKeys) {
        for (const KeyChord& chord : row.chords) {
            if (chord.key != key || chord.key == SDL_SCANCODE_UNKNOWN) continue;
            if (!down) {
                // A plain key is the window's whenever it is let go; a chord's key only when the
                // window took its press.
                if (chord.modifiers != 0 && !held_.test(index)) continue;
                held_.reset(index);
                return {true, std::nullopt};
            }
            // A chord needs any one of its modifier bits, e.g. either Alt for Alt+Enter; a repeat
            // whose press was taken stays with the window even after the modifier is let go.
            if (chord.modifiers != 0 && (modifiers & chord.modifiers) == 0 && !(repeat && held_.test(index))) continue;
            held_.set(index);
            // Repeats of a key without whileHeld are taken with no action, so only F3 acts again
            // while held.
            if (repeat && !row.whileHeld) return {true, std::nullopt};
            return {true, row.action};
        }
    }
    return {};
}

}  // namespace retrace::host::window
