/*
 * Maps 20-bit linear addresses onto backing storage. resolve picks conventional RAM or one of the
 * two VGA windows, and the byte, word and vector accessors all go through it, so reading unmapped
 * space yields FFh and writing there does nothing.
 */
#include "machine/address_space.hpp"

#include <algorithm>

namespace retrace::machine {
namespace {

constexpr std::uint32_t kGraphicsWindow = 0xA0000;
constexpr std::uint32_t kTextWindow = 0xB8000;

}  // namespace

void AddressSpace::clear() { std::fill(ram_.begin(), ram_.end(), std::uint8_t{0}); }

std::uint8_t* AddressSpace::resolve(std::uint32_t linear, std::size_t len) {
    // Wrapping comes first, so an address just past 1 MiB lands back in low RAM. A span must fit
    // wholly inside one region: 9FFFFh with len 2 gets null.
    linear %= kSize;
    if (linear + len <= kConventionalMemory) return ram_.data() + linear;
    if (linear >= kGraphicsWindow && linear + len <= kGraphicsWindow + 0x10000) {
        return vga_.videoMemory().data() + (linear - kGraphicsWindow);
    }
    if (linear >= kTextWindow && linear + len <= kTextWindow + Vga::kTextMemorySize) {
        return vga_.textMemory().data() + (linear - kTextWindow);
    }
    return nullptr;
}

std::uint8_t AddressSpace::readByte(FarPtr address) const {
    // resolve is non-const only because it hands out a writable pointer; this read never writes
    // through it.
    auto* self = const_cast<AddressSpace*>(this);
    const std::uint8_t* p = self->resolve(address.linear(), 1);
    return p != nullptr ? *p : 0xFF;
}

void AddressSpace::writeByte(FarPtr address, std::uint8_t value) {
    if (std::uint8_t* p = resolve(address.linear(), 1)) *p = value;
}

std::uint16_t AddressSpace::readWord(FarPtr address) const {
    FarPtr next = address;
    ++next.offset;
    return static_cast<std::uint16_t>(readByte(address) | readByte(next) << 8);
}

void AddressSpace::writeWord(FarPtr address, std::uint16_t value) {
    FarPtr next = address;
    ++next.offset;
    writeByte(address, static_cast<std::uint8_t>(value));
    writeByte(next, static_cast<std::uint8_t>(value >> 8));
}

FarPtr AddressSpace::vector(std::uint8_t n) const {
    // Each vector is four bytes in segment 0, offset word first: vector 9 has its offset at 24h
    // and its segment at 26h.
    const auto at = static_cast<std::uint16_t>(n * 4);
    return {readWord({0, static_cast<std::uint16_t>(at + 2)}), readWord({0, at})};
}

void AddressSpace::setVector(std::uint8_t n, FarPtr address) {
    const auto at = static_cast<std::uint16_t>(n * 4);
    writeWord({0, at}, address.offset);
    writeWord({0, static_cast<std::uint16_t>(at + 2)}, address.segment);
}

}  // namespace retrace::machine
