// Basic x86 real-mode types shared by the emulated PC and the programs it runs.
#pragma once

#include <cstdint>

namespace retrace::machine {

// A real-mode segment:offset address.
struct FarPtr {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    [[nodiscard]] constexpr std::uint32_t linear() const {
        return (std::uint32_t{segment} << 4) + offset;
    }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// The registers a software interrupt reads and returns.
struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, ds = 0, es = 0;
    bool zf = false;  // zero flag on return (keyboard BIOS function 01h)
    bool cf = false;  // carry flag on return

    [[nodiscard]] constexpr std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    [[nodiscard]] constexpr std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    constexpr void setAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
    constexpr void setAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
};

}  // namespace retrace::machine
