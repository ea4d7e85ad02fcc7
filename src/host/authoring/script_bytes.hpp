// Walking a scroll script the way the band reads one pass of it: text bytes in order, command
// bytes and the three parameter bytes of a cycle or a copy passed over, up to the first restart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "player/scroller/script.hpp"

namespace retrace::host::authoring {

// Calls visit(position, byte) for each text byte of one pass; visit returns false to stop early.
template <typename Visit>
void forEachTextByte(std::span<const std::uint8_t> script, Visit&& visit) {
    namespace cmd = player::scroller::command;
    for (std::size_t pos = 0; pos < script.size(); ++pos) {
        const std::uint8_t b = script[pos];
        if (b == cmd::kRestart) return;
        if (const int operands = player::scroller::operandCount(b); operands > 0) {
            pos += static_cast<std::size_t>(operands);
            continue;
        }
        if (player::scroller::isCommand(b)) continue;
        if (!visit(pos, b)) return;
    }
}

}  // namespace retrace::host::authoring
