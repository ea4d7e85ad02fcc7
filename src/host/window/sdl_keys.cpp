/*
 * Turns a host key event into the scan code set 1 bytes a PC keyboard would send. set1For maps
 * SDL's layout-independent scancodes to a make code and whether the key needs the E0h prefix.
 * scanCodesFor adds the break bit on release and the prefix, and handles Print Screen and Pause,
 * which have multi-byte sequences of their own. Keys without an entry give no bytes.
 */
#include "host/window/sdl_keys.hpp"

namespace retrace::host::window {
namespace {

// A key's make code and whether it is an extended key; make 0 means the PC keyboard has no such
// key.
struct Set1 {
    std::uint8_t make = 0;
    bool extended = false;
};

Set1 set1For(SDL_Scancode key) {
    // Digits 1-9 and F1-F10 run in the same order in SDL and set 1, so an offset from the first
    // works: key 5 gives 02h + 4 = 06h, F3 gives 3Bh + 2 = 3Dh.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return {static_cast<std::uint8_t>(0x02 + (key - SDL_SCANCODE_1))};
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return {static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1))};
    switch (key) {
        case SDL_SCANCODE_ESCAPE: return {0x01};
        case SDL_SCANCODE_0: return {0x0B};
        case SDL_SCANCODE_MINUS: return {0x0C};
        case SDL_SCANCODE_EQUALS: return {0x0D};
        case SDL_SCANCODE_BACKSPACE: return {0x0E};
        case SDL_SCANCODE_TAB: return {0x0F};
        case SDL_SCANCODE_Q: return {0x10};
        case SDL_SCANCODE_W: return {0x11};
        case SDL_SCANCODE_E: return {0x12};
        case SDL_SCANCODE_R: return {0x13};
        case SDL_SCANCODE_T: return {0x14};
        case SDL_SCANCODE_Y: return {0x15};
        case SDL_SCANCODE_U: return {0x16};
        case SDL_SCANCODE_I: return {0x17};
        case SDL_SCANCODE_O: return {0x18};
        case SDL_SCANCODE_P: return {0x19};
        case SDL_SCANCODE_LEFTBRACKET: return {0x1A};
        case SDL_SCANCODE_RIGHTBRACKET: return {0x1B};
        case SDL_SCANCODE_RETURN: return {0x1C};
        case SDL_SCANCODE_LCTRL: return {0x1D};
        case SDL_SCANCODE_A: return {0x1E};
        case SDL_SCANCODE_S: return {0x1F};
        case SDL_SCANCODE_D: return {0x20};
        case SDL_SCANCODE_F: return {0x21};
        case SDL_SCANCODE_G: return {0x22};
        case SDL_SCANCODE_H: return {0x23};
        case SDL_SCANCODE_J: return {0x24};
        case SDL_SCANCODE_K: return {0x25};
        case SDL_SCANCODE_L: return {0x26};
        case SDL_SCANCODE_SEMICOLON: return {0x27};
        case SDL_SCANCODE_APOSTROPHE: return {0x28};
        case SDL_SCANCODE_GRAVE: return {0x29};
        case SDL_SCANCODE_LSHIFT: return {0x2A};
        case SDL_SCANCODE_BACKSLASH: return {0x2B};
        case SDL_SCANCODE_NONUSHASH: return {0x2B};  // the same key position on ISO keyboards
        case SDL_SCANCODE_Z: return {0x2C};
        case SDL_SCANCODE_X: return {0x2D};
        case SDL_SCANCODE_C: return {0x2E};
        case SDL_SCANCODE_V: return {0x2F};
        case SDL_SCANCODE_B: return {0x30};
        case SDL_SCANCODE_N: return {0x31};
        case SDL_SCANCODE_M: return {0x32};
        case SDL_SCANCODE_COMMA: return {0x33};
        case SDL_SCANCODE_PERIOD: return {0x34};
        case SDL_SCANCODE_SLASH: return {0x35};
        case SDL_SCANCODE_RSHIFT: return {0x36};
        case SDL_SCANCODE_KP_MULTIPLY: return {0x37};
        case SDL_SCANCODE_LALT: return {0x38};
        case SDL_SCANCODE_SPACE: return {0x39};
        case SDL_SCANCODE_CAPSLOCK: return {0x3A};
        case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45};
        case SDL_SCANCODE_SCROLLLOCK: return {0x46};
        case SDL_SCANCODE_KP_7: return {0x47};
        case SDL_SCANCODE_KP_8: return {0x48};
        case SDL_SCANCODE_KP_9: return {0x49};
        case SDL_SCANCODE_KP_MINUS: return {0x4A};
        case SDL_SCANCODE_KP_4: return {0x4B};
        case SDL_SCANCODE_KP_5: return {0x4C};
        case SDL_SCANCODE_KP_6: return {0x4D};
        case SDL_SCANCODE_KP_PLUS: return {0x4E};
        case SDL_SCANCODE_KP_1: return {0x4F};
        case SDL_SCANCODE_KP_2: return {0x50};
        case SDL_SCANCODE_KP_3: return {0x51};
        case SDL_SCANCODE_KP_0: return {0x52};
        case SDL_SCANCODE_KP_PERIOD: return {0x53};
        case SDL_SCANCODE_NONUSBACKSLASH: return {0x56};
        case SDL_SCANCODE_F11: return {0x57};
        case SDL_SCANCODE_F12: return {0x58};
        case SDL_SCANCODE_INTERNATIONAL2: return {0x70};
        case SDL_SCANCODE_INTERNATIONAL1: return {0x73};
        case SDL_SCANCODE_INTERNATIONAL4: return {0x79};
        case SDL_SCANCODE_INTERNATIONAL5: return {0x7B};
        case SDL_SCANCODE_INTERNATIONAL3: return {0x7D};
        // These share make codes with keys above and differ only by the E0h prefix: right Ctrl
        // sends E0h 1Dh where left Ctrl sends 1Dh.
        case SDL_SCANCODE_KP_ENTER: return {0x1C, true};
        case SDL_SCANCODE_RCTRL: return {0x1D, true};
        case SDL_SCANCODE_KP_DIVIDE: return {0x35, true};
        case SDL_SCANCODE_RALT: return {0x38, true};
        case SDL_SCANCODE_HOME: return {0x47, true};
        case SDL_SCANCODE_UP: return {0x48, true};
        case SDL_SCANCODE_PAGEUP: return {0x49, true};
        case SDL_SCANCODE_LEFT: return {0x4B, true};
        case SDL_SCANCODE_RIGHT: return {0x4D, true};
        case SDL_SCANCODE_END: return {0x4F, true};
        case SDL_SCANCODE_DOWN: return {0x50, true};
        case SDL_SCANCODE_PAGEDOWN: return {0x51, true};
        case SDL_SCANCODE_INSERT: return {0x52, true};
        case SDL_SCANCODE_DELETE: return {0x53, true};
        case SDL_SCANCODE_LGUI: return {0x5B, true};
        case SDL_SCANCODE_RGUI: return {0x5C, true};
        case SDL_SCANCODE_APPLICATION: return {0x5D, true};
        // An unlisted key returns make 0, which scanCodesFor turns into no bytes.
        default: return {};
    }
}

}  // namespace

std::vector<std::uint8_t> scanCodesFor(SDL_Scancode key, KeyAction action) {
    const bool release = action == KeyAction::Release;
    if (key == SDL_SCANCODE_PAUSE) {
        // Pause sends its whole sequence on the press and nothing on repeat or release.
        if (action != KeyAction::Press) return {};
        // The sequence already carries the break codes, hence nothing is sent on release.
        return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    }
    if (key == SDL_SCANCODE_PRINTSCREEN) {
        // The release sends both extended codes again with bit 7 set.
        if (release) return {0xE0, 0xB7, 0xE0, 0xAA};
        // A press and each repeat send the make sequence.
        return {0xE0, 0x2A, 0xE0, 0x37};
    }
    const Set1 code = set1For(key);
    if (code.make == 0) return {};
    // The break code is the make code with bit 7 set: A (1Eh) released is 9Eh; a repeat sends the
    // make code again.
    const auto byte = static_cast<std::uint8_t>(release ? code.make | 0x80 : code.make);
    if (code.extended) return {0xE0, byte};
    return {byte};
}

}  // namespace retrace::host::window
