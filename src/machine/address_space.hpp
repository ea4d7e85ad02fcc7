// The real-mode address space: 640 KiB of conventional memory (with the interrupt vector table
// at 0), the VGA's graphics window at A000h and its text memory at B800h. Addresses wrap at
// 1 MiB; a read where nothing is mapped gives FFh (the bus floats high), a write there is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/types.hpp"
#include "machine/vga.hpp"

namespace retrace::machine {

class AddressSpace {
public:
    static constexpr std::uint32_t kConventionalMemory = 640 * 1024;
    static constexpr std::uint32_t kSize = 0x100000;  // 1 MiB: addresses wrap here

    explicit AddressSpace(Vga& vga) : vga_(vga), ram_(kConventionalMemory, 0) {}
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    // Conventional memory cleared, kept allocated.
    void clear();
    // A pointer to len bytes at address when they lie wholly inside one region, else null.
    std::uint8_t* memory(FarPtr address, std::size_t len) { return resolve(address.linear(), len); }
    [[nodiscard]] std::uint8_t readByte(FarPtr address) const;
    void writeByte(FarPtr address, std::uint8_t value);
    // Words wrap inside their segment, as the CPU's do.
    [[nodiscard]] std::uint16_t readWord(FarPtr address) const;
    void writeWord(FarPtr address, std::uint16_t value);
    // The far pointer in interrupt vector n.
    [[nodiscard]] FarPtr vector(std::uint8_t n) const;
    void setVector(std::uint8_t n, FarPtr address);

private:
    std::uint8_t* resolve(std::uint32_t linear, std::size_t len);

    Vga& vga_;
    std::vector<std::uint8_t> ram_;
};

}  // namespace retrace::machine
