/*
 * Checks KeyboardController's queue of scan code bytes waiting for the CPU. Five batches of 60,
 * 300 bytes in all, are received, and only the first 256 come out through latchNext() and data().
 * The system control register starts at 30h, keeps a written value, and goes back to 30h on
 * reset().
 */
#include "machine/keyboard_controller.hpp"

#include <gtest/gtest.h>

namespace retrace::machine {
namespace {

TEST(KeyboardController, HoldsWhatTheCpuHasNotTakenUpTo256BytesInOrder) {
    KeyboardController keyboard;
    for (int batch = 0; batch < 5; ++batch) {
        ScanCodes codes;
        for (int i = 0; i < 60; ++i) codes.add(static_cast<std::uint8_t>(batch * 60 + i));
        keyboard.receive(codes);
    }
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(keyboard.pending()) << i;
        keyboard.latchNext();
        EXPECT_EQ(keyboard.data(), static_cast<std::uint8_t>(i));
    }
    EXPECT_FALSE(keyboard.pending()) << "bytes beyond 256 are lost";
    keyboard.latchNext();
    EXPECT_EQ(keyboard.data(), 255) << "the data port keeps the last byte";
    EXPECT_EQ(keyboard.systemControl(), 0x30);
    keyboard.writeSystemControl(0xB0);
    EXPECT_EQ(keyboard.systemControl(), 0xB0);
    keyboard.reset();
    EXPECT_EQ(keyboard.systemControl(), 0x30);
    EXPECT_EQ(keyboard.data(), 0);
}

}  // namespace
}  // namespace retrace::machine
