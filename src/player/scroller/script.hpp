// The scroll script: text bytes with embedded commands, read from the front over and over.
#pragma once

#include <cstdint>

#include "player/show.hpp"

namespace retrace::player::scroller {

namespace command {
inline constexpr std::uint8_t kRestart = 0xE7;
inline constexpr std::uint8_t kSpeedUp = 0xF2;
inline constexpr std::uint8_t kSpeedDown = 0xF3;
inline constexpr std::uint8_t kAddCycle = 0xFA;
inline constexpr std::uint8_t kDropCycleRestore = 0xFB;
inline constexpr std::uint8_t kDropCycle = 0xFC;
inline constexpr std::uint8_t kCopyPalette = 0xFD;
}  // namespace command

// True for the seven command bytes.
[[nodiscard]] constexpr bool isCommand(std::uint8_t b) {
    return b == command::kRestart || b == command::kSpeedUp || b == command::kSpeedDown ||
           b == command::kAddCycle || b == command::kDropCycleRestore || b == command::kDropCycle ||
           b == command::kCopyPalette;
}

// The operand bytes that follow a command byte: {cycle} and {copy} take three (first colour, end
// colour, delay; source first, source end, destination first), the others none.
[[nodiscard]] constexpr int operandCount(std::uint8_t b) {
    return b == command::kAddCycle || b == command::kCopyPalette ? 3 : 0;
}

// The most commands one call carries out before it gives up on finding a drawable byte.
// A script within its limits never needs more than one pass of 4000 bytes.
inline constexpr int kCommandBudget = 8000;
// What a call returns when the script holds no drawable byte within that budget.
inline constexpr std::uint8_t kFallbackCode = 0x20;

// Carries out every command in front of the next drawable byte and returns that byte.
// Reading past the end of the script goes on at byte 0, as a restart would.
std::uint8_t nextCharacter(Show& show);

}  // namespace retrace::player::scroller
