// The script notation's names of the command bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/scroller/script.hpp"

namespace retrace::host::authoring {

// The name of a command byte ("restart", "faster", ...), or empty for other bytes.
constexpr std::string_view commandName(std::uint8_t b) {
    namespace cmd = player::scroller::command;
    switch (b) {
        case cmd::kRestart: return "restart";
        case cmd::kSpeedUp: return "faster";
        case cmd::kSpeedDown: return "slower";
        case cmd::kAddCycle: return "cycle";
        case cmd::kDropCycleRestore: return "drop-restore";
        case cmd::kDropCycle: return "drop";
        case cmd::kCopyPalette: return "copy";
        default: return {};
    }
}

}  // namespace retrace::host::authoring
