/*
 * Checks that scanCodesFor turns an SDL scancode and a key action into the bytes a PC keyboard
 * sends in scan code set 1. A table pairs each key with its make bytes, expected for both a press
 * and a repeat, and its break bytes, expected on release. Pause is tested on its own because its
 * whole sequence comes on press. The test also checks that keys a PC keyboard has no counterpart
 * for give no bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/window/sdl_keys.hpp"

namespace retrace::host::window {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SdlKeys, PressRepeatAndReleaseAsSet1Bytes) {
    struct Case {
        SDL_Scancode key;
        Bytes press, release;
    };
    // Each break code is the make code with bit 7 set (01h becomes 81h). For extended keys the E0h
    // prefix stays as it is and only the byte after it gets bit 7.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
        {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
        {SDL_SCANCODE_MINUS, {0x0C}, {0x8C}},  // the main keyboard's minus is another key
        {SDL_SCANCODE_EQUALS, {0x0D}, {0x8D}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_0, {0x0B}, {0x8B}},
        {SDL_SCANCODE_F10, {0x44}, {0xC4}},
        {SDL_SCANCODE_F11, {0x57}, {0xD7}},
        {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
        {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
        {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
        // Extended keys: the E0h prefix before both the make and the break code.
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    };
    // A repeat must give exactly the press bytes, so a held key reaches the PC as a run of make
    // codes with no break between them.
    for (const auto& c : cases) {
        EXPECT_EQ(scanCodesFor(c.key, KeyAction::Press), c.press) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(scanCodesFor(c.key, KeyAction::Repeat), c.press) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(scanCodesFor(c.key, KeyAction::Release), c.release) << SDL_GetScancodeName(c.key);
    }
}

// The press sequence already carries break bytes with bit 7 set (9Dh, C5h), so release and repeat
// are expected to add nothing.
TEST(SdlKeys, PauseSendsItsSequenceOnPressOnly) {
    EXPECT_EQ(scanCodesFor(SDL_SCANCODE_PAUSE, KeyAction::Press), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
    EXPECT_TRUE(scanCodesFor(SDL_SCANCODE_PAUSE, KeyAction::Repeat).empty());
    EXPECT_TRUE(scanCodesFor(SDL_SCANCODE_PAUSE, KeyAction::Release).empty());
}

// UNKNOWN stands for no key at all, and the other three are keys SDL names but the PC side does
// not have. Only the press is checked here.
TEST(SdlKeys, KeysAPcKeyboardLacksSendNothing) {
    for (const SDL_Scancode key : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_MUTE, SDL_SCANCODE_KP_EQUALS}) {
        EXPECT_TRUE(scanCodesFor(key, KeyAction::Press).empty()) << SDL_GetScancodeName(key);
    }
}

}  // namespace
}  // namespace retrace::host::window
