/*
 * Feeds scan code set 1 bytes into KeyboardBios one at a time and reads back the keystrokes it
 * buffers. Each keystroke is a 16-bit word with the scan code in the high byte and the character
 * in the low byte. A parameterised table covers letters, Shift and Caps Lock, extended sequences
 * and Pause. A second test checks the buffer's capacity.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/keyboard_bios.hpp"

namespace retrace::machine {
namespace {

struct KeystrokeCase {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> keystrokes;
};

class KeystrokesFromScanCodes : public ::testing::TestWithParam<KeystrokeCase> {};

TEST_P(KeystrokesFromScanCodes, MakeCodesBecomeKeystrokesAndTheRestOnlyShiftState) {
    KeyboardBios bios;
    for (const auto b : GetParam().bytes) bios.handleScanCode(b);
    std::vector<std::uint16_t> got;
    while (const auto k = bios.pop()) got.push_back(*k);
    EXPECT_EQ(got, GetParam().keystrokes);
}

// In 0x1E61 the high byte is scan code 1Eh and the low byte is 'a'. A grey arrow gets E0h as its
// low byte instead of a character, as 0x48E0 shows.
INSTANTIATE_TEST_SUITE_P(
    Table, KeystrokesFromScanCodes,
    ::testing::Values(KeystrokeCase{{0x01, 0x81}, {0x011B}},                  // Esc
                      KeystrokeCase{{0x4A, 0xCA, 0x4E, 0xCE}, {0x4A2D, 0x4E2B}},  // keypad - +
                      KeystrokeCase{{0x0C, 0x0D}, {0x0C2D, 0x0D3D}},          // main - =
                      KeystrokeCase{{0x1E, 0x2A, 0x1E, 0xAA, 0x1E}, {0x1E61, 0x1E41, 0x1E61}},  // a, A, a
                      KeystrokeCase{{0x3A, 0xBA, 0x1E}, {0x1E41}},            // caps lock on
                      KeystrokeCase{{0x2A, 0x1D, 0x38, 0x3A, 0x45, 0x46, 0xB8, 0x9D, 0xAA}, {}},  // modifiers only
                      KeystrokeCase{{0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},      // grey up arrow
                      KeystrokeCase{{0xE0, 0x1C}, {0x1C0D}},                  // keypad Enter
                      KeystrokeCase{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},  // Pause
                      KeystrokeCase{{0x01, 0x01, 0x01}, {0x011B, 0x011B, 0x011B}}));  // repeats

// Twenty make codes are sent, cycling through 02h to 0Ah. The buffer keeps only the first fifteen,
// and once all of them are popped, a push fits again.
TEST(KeyboardBuffer, HoldsFifteenKeystrokesAndDropsTheRest) {
    KeyboardBios bios;
    for (int i = 0; i < 20; ++i) bios.handleScanCode(static_cast<std::uint8_t>(0x02 + i % 9));
    EXPECT_EQ(bios.size(), 15u);
    EXPECT_EQ(bios.peek(), 0x0231);  // the first stays first
    for (int i = 0; i < 15; ++i) bios.pop();
    EXPECT_FALSE(bios.pop().has_value());
    EXPECT_TRUE(bios.push(0x011B));
}

}  // namespace
}  // namespace retrace::machine
