/*
 * Drives the VGA display of the emulated PC in two ways. Interrupt 10h calls handle mode changes
 * and whole DAC blocks, and direct port writes handle DAC runs, the CRTC start address and the
 * line compare. showPicture and setSplitLine first wait for a new vertical retrace, while
 * copyPicture and the block loaders write at once. Tables passed to the BIOS lie in the content
 * image, whose far addresses come from imageAddress.
 */
#include "player/display/display.hpp"

#include <algorithm>
#include <cstring>

#include "machine/io_ports.hpp"

namespace retrace::player::display {
namespace port = machine::port;

void waitRetrace(Show& show) {
    // The first loop lets a retrace already in progress end, so the second loop always exits at
    // the start of a fresh one; without it a call made mid-retrace would return at once.
    while ((show.pc.in(port::kInputStatus1) & port::kStatusRetrace) != 0) {
    }
    while ((show.pc.in(port::kInputStatus1) & port::kStatusRetrace) == 0) {
    }
}

void setVideoMode(Show& show, std::uint8_t mode) {
    machine::Regs r;
    r.ax = mode;  // AH = 00h: set mode; bit 7 clear: clear the memory
    show.pc.interrupt(0x10, r);
}

void loadDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table) {
    machine::Regs r;
    // AX 1012h sets a block of DAC registers: BX is the first register, CX the count, and ES:DX
    // points to three bytes per register.
    r.ax = 0x1012;
    r.bx = first;
    r.cx = count;
    r.es = table.segment;
    r.dx = table.offset;
    show.pc.interrupt(0x10, r);
}

void readDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table) {
    machine::Regs r;
    // AX 1017h is the reverse: it reads the DAC block into the table at ES:DX.
    r.ax = 0x1017;
    r.bx = first;
    r.cx = count;
    r.es = table.segment;
    r.dx = table.offset;
    show.pc.interrupt(0x10, r);
}

void writeDacRange(Show& show, std::uint8_t first, const std::uint8_t* run, std::size_t count) {
    if (count == 0) return;
    // The DAC write index advances after every third data byte, so count is in bytes: count 9 from
    // first 16 sets colours 16 to 18.
    show.pc.out(port::kDacWriteIndex, first);
    for (std::size_t i = 0; i < count; ++i) show.pc.out(port::kDacData, run[i]);
}

void loadPicturePalette(Show& show) {
    // All 256 colours, 768 bytes read from the picture palette field.
    loadDacBlock(show, 0, 256, imageAddress(content::field::kPicturePalette));
}

void copyPicture(Show& show) {
    const auto picture = show.image.picture();
    std::memcpy(show.graphics.data(), picture.data(), picture.size());
}

void showPicture(Show& show) {
    waitRetrace(show);
    copyPicture(show);
}

void setBlankStart(Show& show) {
    show.pc.cli();
    // Each outw sends the index in the low byte and the value in the high byte, giving a start
    // address of 7FFFh; interrupts are off so nothing runs between the two halves.
    show.pc.outw(port::kCrtcIndex, 0x7F00 | port::kCrtcStartHigh);  // start address high = 7Fh
    show.pc.outw(port::kCrtcIndex, 0xFF00 | port::kCrtcStartLow);  // start address low = FFh
    show.pc.sti();
}

void setSplitLine(Show& show, std::uint16_t value) {
    waitRetrace(show);
    auto& pc = show.pc;
    pc.out(port::kCrtcIndex, port::kCrtcLineCompare);
    pc.out(port::kCrtcData, static_cast<std::uint8_t>(value));
    pc.out(port::kCrtcIndex, port::kCrtcOverflow);
    std::uint8_t overflow = pc.in(port::kCrtcData);
    // Bit 8 of the line compare goes into bit 4 of the overflow register, and the other bits are
    // kept: value 150h writes 50h and sets bit 4.
    overflow = static_cast<std::uint8_t>((overflow & ~0x10) | ((value >> 8) & 1) << 4);
    pc.out(port::kCrtcData, overflow);
    pc.out(port::kCrtcIndex, port::kCrtcMaxScanLine);
    // Bit 6 here holds bit 9 of the line compare, and clearing it limits the split line to 0..511.
    const auto maxScan = static_cast<std::uint8_t>(pc.in(port::kCrtcData) & ~0x40);
    pc.out(port::kCrtcData, maxScan);
}

}  // namespace retrace::player::display
