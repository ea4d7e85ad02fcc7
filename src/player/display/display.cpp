#include "player/display/display.hpp"

#include <algorithm>
#include <cstring>

namespace retrace::player::display {
namespace {

constexpr std::uint16_t kInputStatus1 = 0x3DA;
constexpr std::uint8_t kRetraceBit = 0x08;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kCrtcData = 0x3D5;

}  // namespace

void waitRetrace(Show& show) {
    while ((show.pc.in(kInputStatus1) & kRetraceBit) != 0) {
    }
    while ((show.pc.in(kInputStatus1) & kRetraceBit) == 0) {
    }
}

void setVideoMode(Show& show, std::uint8_t mode) {
    machine::Regs r;
    r.ax = mode;  // AH = 00h: set mode; bit 7 clear: clear the memory
    show.pc.interrupt(0x10, r);
}

void loadDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table) {
    machine::Regs r;
    r.ax = 0x1012;
    r.bx = first;
    r.cx = count;
    r.es = table.segment;
    r.dx = table.offset;
    show.pc.interrupt(0x10, r);
}

void readDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table) {
    machine::Regs r;
    r.ax = 0x1017;
    r.bx = first;
    r.cx = count;
    r.es = table.segment;
    r.dx = table.offset;
    show.pc.interrupt(0x10, r);
}

void writeDacRange(Show& show, std::uint8_t first, const std::uint8_t* run, std::size_t count) {
    if (count == 0) return;
    show.pc.out(kDacWriteIndex, first);
    for (std::size_t i = 0; i < count; ++i) show.pc.out(kDacData, run[i]);
}

void loadPicturePalette(Show& show) {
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
    show.pc.outw(kCrtcIndex, 0x7F0C);  // start address high = 7Fh
    show.pc.outw(kCrtcIndex, 0xFF0D);  // start address low = FFh
    show.pc.sti();
}

void setSplitLine(Show& show, std::uint16_t value) {
    waitRetrace(show);
    auto& pc = show.pc;
    pc.out(kCrtcIndex, 0x18);
    pc.out(kCrtcData, static_cast<std::uint8_t>(value));
    pc.out(kCrtcIndex, 0x07);
    std::uint8_t overflow = pc.in(kCrtcData);
    overflow = static_cast<std::uint8_t>((overflow & ~0x10) | ((value >> 8) & 1) << 4);
    pc.out(kCrtcData, overflow);
    pc.out(kCrtcIndex, 0x09);
    const auto maxScan = static_cast<std::uint8_t>(pc.in(kCrtcData) & ~0x40);
    pc.out(kCrtcData, maxScan);
}

}  // namespace retrace::player::display
