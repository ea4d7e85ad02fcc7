/*
 * Tests the video BIOS entry point on a small machine: a VGA, with an address space and a DOS
 * console both built on it. It checks DAC block transfers that wrap at register 255 and at the end
 * of a segment, and mode sets that clear video memory unless bit 7 of AL is set.
 */
#include "machine/video_bios.hpp"

#include <gtest/gtest.h>

namespace retrace::machine {
namespace {

// Memory and console both take the vga member, so vga must stay declared first, because members
// are built in declaration order.
struct Pc {
    Vga vga;
    AddressSpace memory{vga};
    DosConsole console{vga};
};

TEST(VideoBios, DacBlocksWrapTheRegisterFrom255To0AndTheTableInsideItsSegment) {
    Pc pc;
    // Two registers from 255 on, the table at 2000:FFFE: its bytes at FFFE, FFFF, 0000...
    const std::uint8_t table[6] = {1, 2, 3, 4, 5, 6};
    for (std::uint16_t i = 0; i < 6; ++i) pc.memory.writeByte({0x2000, static_cast<std::uint16_t>(0xFFFE + i)}, table[i]);
    Regs r;
    r.ax = 0x1012;
    r.bx = 255;
    r.cx = 2;
    r.es = 0x2000;
    // The six bytes start at offset FFFE, so the offset wraps to 0000 within segment 2000 rather
    // than carrying into 2001.
    r.dx = 0xFFFE;
    videoBios(r, pc.memory, pc.vga, pc.console);
    EXPECT_EQ(pc.vga.dac()[255 * 3], 1);
    EXPECT_EQ(pc.vga.dac()[255 * 3 + 2], 3);
    // Register 255 takes bytes 1..3; the count of 2 then wraps the register to 0, which takes
    // bytes 4..6.
    EXPECT_EQ(pc.vga.dac()[0], 4);
    EXPECT_EQ(pc.vga.dac()[2], 6);
    EXPECT_EQ(pc.memory.readByte({0x2001, 0}), 0) << "written past the segment's end";

    // Reading them back to another table gives the same bytes.
    r.ax = 0x1017;
    // BX, CX and ES keep their values, so the read covers the same two registers into 2000:0100.
    r.dx = 0x0100;
    videoBios(r, pc.memory, pc.vga, pc.console);
    for (std::uint16_t i = 0; i < 6; ++i) EXPECT_EQ(pc.memory.readByte({0x2000, static_cast<std::uint16_t>(0x100 + i)}), table[i]);
}

TEST(VideoBios, ModeSetClearsUnlessAskedNotToAndTextModePutsTheCursorHome) {
    Pc pc;
    Regs r;
    r.ax = 0x0013;
    videoBios(r, pc.memory, pc.vga, pc.console);
    EXPECT_EQ(pc.vga.mode(), Vga::kModeGraphics);
    pc.vga.videoMemory()[5] = 9;
    r.ax = 0x0093;  // bit 7: keep memory
    videoBios(r, pc.memory, pc.vga, pc.console);
    EXPECT_EQ(pc.vga.videoMemory()[5], 9);
    r.ax = 0x0013;
    videoBios(r, pc.memory, pc.vga, pc.console);
    EXPECT_EQ(pc.vga.videoMemory()[5], 0);
    pc.console.teletype('x');
    r.ax = 0x0003;
    videoBios(r, pc.memory, pc.vga, pc.console);
    EXPECT_EQ(pc.console.column(), 0);
}

}  // namespace
}  // namespace retrace::machine
