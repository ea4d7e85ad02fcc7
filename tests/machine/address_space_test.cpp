/*
 * Tests how AddressSpace maps segment:offset pointers onto a 1 MiB space made of conventional
 * memory plus the Vga object's video memory and text memory. The first test writes one byte at the
 * edges of each region. It expects the byte back where memory is mapped, and FFh with a null
 * memory() pointer where it is not. The second test covers word access and interrupt vectors.
 */
#include "machine/address_space.hpp"

#include <gtest/gtest.h>

namespace retrace::machine {
namespace {

TEST(AddressSpace, RegionsWrapAndTheFloatingBus) {
    Vga vga;
    AddressSpace memory(vga);
    struct Case {
        FarPtr at;
        bool mapped;
    } cases[] = {
        {{0x0000, 0x0000}, true},   {{0x9FFF, 0x000F}, true},   // the last byte of 640 KiB
        {{0xA000, 0x0000}, true},   {{0xAFFF, 0x000F}, true},   // the graphics window
        {{0xB000, 0x0000}, false},  {{0xB800, 0x0000}, true},   // text memory
        {{0xB800, 0x7FFF}, true},   {{0xC000, 0x0000}, false},  // past text memory: nothing
        {{0xFFFF, 0x0010}, true},                                // 1 MiB wraps to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.at.segment << ":" << c.at.offset);
        memory.writeByte(c.at, 0x5A);
        // Reading an unmapped address gives FFh, and the byte written there just before is not
        // kept.
        EXPECT_EQ(memory.readByte(c.at), c.mapped ? 0x5A : 0xFF);
        EXPECT_EQ(memory.memory(c.at, 1) != nullptr, c.mapped);
    }
    EXPECT_EQ(memory.readByte({0, 0}), 0x5A) << "FFFF:0010 is address 0";
    // A000:0000 and B800:0000 reach offset 0 of the Vga's video memory and text memory, so writes
    // made through the address space show up in the Vga object.
    EXPECT_EQ(vga.videoMemory()[0], 0x5A);
    EXPECT_EQ(vga.textMemory()[0], 0x5A);
    EXPECT_EQ(memory.memory({0x9FFF, 0x000F}, 2), nullptr) << "a span across regions";
}

TEST(AddressSpace, WordsWrapInsideTheirSegmentAndVectorsAreFarPointers) {
    Vga vga;
    AddressSpace memory(vga);
    // The offset wraps within 16 bits, so the high byte of a word at offset FFFFh lands at offset
    // 0 of the same segment (little-endian).
    memory.writeWord({0x2000, 0xFFFF}, 0x1234);
    EXPECT_EQ(memory.readByte({0x2000, 0xFFFF}), 0x34);
    EXPECT_EQ(memory.readByte({0x2000, 0x0000}), 0x12);
    EXPECT_EQ(memory.readWord({0x2000, 0xFFFF}), 0x1234);
    // Vector n sits at 0:(n times 4), offset first and then segment, so vector 9 takes bytes 36
    // and 38.
    memory.setVector(9, {0xF000, 0xE987});
    EXPECT_EQ(memory.readWord({0, 36}), 0xE987);
    EXPECT_EQ(memory.readWord({0, 38}), 0xF000);
    EXPECT_EQ(memory.vector(9), (FarPtr{0xF000, 0xE987}));
    memory.clear();
    EXPECT_EQ(memory.readWord({0, 36}), 0);
}

}  // namespace
}  // namespace retrace::machine
