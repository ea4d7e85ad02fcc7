// The player's state where it keeps it in the PC's memory: its content image, loaded at a fixed
// place. For hosts that watch the show (the inspector, a seek), never to change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine.hpp"
#include "player/show.hpp"

namespace retrace::host {

inline std::uint16_t playerWord(const machine::Machine& pc, std::size_t field) {
    return static_cast<std::uint16_t>(pc.readByte(player::imageAddress(field)) |
                                      pc.readByte(player::imageAddress(field + 1)) << 8);
}

}  // namespace retrace::host
