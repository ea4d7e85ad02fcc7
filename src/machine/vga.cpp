/*
 * Emulates the VGA state that programs reach through ports and the video BIOS, and renders it as a
 * 640x400 frame. setMode loads the mode's register values and default palette. The DAC ports keep
 * an index and a component counter, so three data writes commit one register through
 * setDacRegister and three reads return one register. Scan-out reads the mode, the DAC and either
 * video or text memory. Graphics mode uses the latched start address, so a new start address shows
 * only after latchStartAddress.
 */
#include "machine/vga.hpp"

#include <algorithm>
#include <cstring>

#include "machine/console_font.hpp"
#include "machine/io_ports.hpp"

namespace retrace::machine {
Vga::Vga() { reset(); }

void Vga::reset() {
    vram_.fill(0);
    dacLatch_.fill(0);
    crtcIndex_ = 0;
    setMode(kModeText, true);
}

void Vga::setMode(std::uint8_t mode, bool clearMemory) {
    // An unknown mode changes nothing: not the registers, the palette or memory.
    if (mode != kModeText && mode != kModeGraphics) return;
    mode_ = mode;
    crtc_.fill(0);
    // The register values the two modes load; the line compare is 3FFh (no split) in both.
    crtc_[port::kCrtcOverflow] = 0x1F;
    crtc_[port::kCrtcMaxScanLine] = mode == kModeGraphics ? 0x41 : 0x4F;
    crtc_[port::kCrtcLineCompare] = 0xFF;
    // The fill above zeroed the start address registers, and the latched copy is zeroed to match.
    latchedStart_ = 0;
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWriteComponent_ = dacReadComponent_ = 0;
    dac_ = mode == kModeGraphics ? defaultGraphicsPalette() : defaultTextPalette();
    if (clearMemory) {
        if (mode == kModeGraphics) {
            // Only the new mode's memory is cleared. Graphics zeroes all 256 KiB of video memory;
            // text writes a space with attribute 07h into every cell of the 32 KiB text memory.
            vram_.fill(0);
        } else {
            for (std::size_t i = 0; i < text_.size(); i += 2) {
                text_[i] = 0x20;
                text_[i + 1] = 0x07;
            }
        }
    }
}

void Vga::writeDacWriteIndex(std::uint8_t index) {
    dacWriteIndex_ = index;
    dacWriteComponent_ = 0;
}

void Vga::writeDacReadIndex(std::uint8_t index) {
    dacReadIndex_ = index;
    dacReadComponent_ = 0;
}

void Vga::writeDacData(std::uint8_t value) {
    // The register is not changed until all three components have arrived.
    dacLatch_[dacWriteComponent_] = value;
    if (++dacWriteComponent_ == 3) {
        setDacRegister(dacWriteIndex_, dacLatch_[0], dacLatch_[1], dacLatch_[2]);
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;  // wraps from 255 to 0
    }
}

std::uint8_t Vga::readDacData() {
    const std::uint8_t v = dac_[std::size_t{dacReadIndex_} * 3 + dacReadComponent_];
    if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
    }
    return v;
}

void Vga::setDacRegister(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto* entry = &dac_[std::size_t{index} * 3];
    // Example: a value of 45h is stored as 05h.
    entry[0] = r & 63;
    entry[1] = g & 63;
    entry[2] = b & 63;
}

void Vga::writeCrtcData(std::uint8_t value) {
    // Indexes past 18h are dropped on write and read back as FFh.
    if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = value;
}

std::uint8_t Vga::readCrtcData() const { return crtcRegister(crtcIndex_); }

std::uint8_t Vga::crtcRegister(std::uint8_t index) const {
    return index < crtc_.size() ? crtc_[index] : 0xFF;
}

std::uint16_t Vga::startAddress() const {
    return static_cast<std::uint16_t>((crtc_[port::kCrtcStartHigh] << 8) | crtc_[port::kCrtcStartLow]);
}

std::uint16_t Vga::lineCompare() const {
    // With the values setMode loads, this gives FFh | 1 << 8 | 1 << 9 = 3FFh.
    return static_cast<std::uint16_t>(crtc_[port::kCrtcLineCompare] |
                                      ((crtc_[port::kCrtcOverflow] >> 4) & 1) << 8 |
                                      ((crtc_[port::kCrtcMaxScanLine] >> 6) & 1) << 9);
}

void Vga::scanOut(std::uint8_t* out, std::uint64_t frameNumber) const {
    if (mode_ == kModeGraphics) {
        scanOutGraphics<3>(out);
    } else {
        scanOutText<3>(out, frameNumber);
    }
}

void Vga::scanOutRgba(std::uint8_t* out, std::uint64_t frameNumber) const {
    if (mode_ == kModeGraphics) {
        scanOutGraphics<4>(out);
    } else {
        scanOutText<4>(out, frameNumber);
    }
}

template <std::size_t kPixelBytes>
void Vga::scanOutGraphics(std::uint8_t* out) const {
    // Each pixel becomes two output pixels; the table holds them in the low 2 * kPixelBytes
    // bytes of a word so that one 8-byte store writes a pixel (with RGB24 the 2 extra bytes
    // are overwritten next).
    std::array<std::uint64_t, 256> doubled{};
    for (std::size_t c = 0; c < 256; ++c) {
        const std::uint64_t r = dacTo8(dac_[3 * c]);
        const std::uint64_t g = dacTo8(dac_[3 * c + 1]);
        const std::uint64_t b = dacTo8(dac_[3 * c + 2]);
        // With kPixelBytes 3, the pixel fills bytes 0..2 and its copy fills bytes 3..5. With 4,
        // the two copies fill the whole word, with alpha FFh in bytes 3 and 7.
        const std::uint64_t pixel = r | g << 8 | b << 16 | (kPixelBytes == 4 ? std::uint64_t{0xFF} << 24 : 0);
        doubled[c] = pixel | pixel << (8 * kPixelBytes);
    }
    constexpr std::size_t kLineBytes = std::size_t{kFrameWidth} * kPixelBytes;
    constexpr std::uint32_t kMask = kVideoMemorySize - 1;
    // No line address equals UINT32_MAX, so the first line is always drawn.
    std::uint32_t lastSource = UINT32_MAX;
    for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
        const std::uint32_t source = graphicsLineAddress(y);
        std::uint8_t* line = out + kLineBytes * y;
        if (source == lastSource) {
            std::memcpy(line, line - kLineBytes, kLineBytes);
            continue;
        }
        lastSource = source;
        if (source + 320 <= kVideoMemorySize) {
            const std::uint8_t* px = vram_.data() + source;
            // Each store writes 8 bytes at line + 2 * kPixelBytes * x. With RGB24, the last pixel
            // of the frame therefore stores 2 bytes past the frame's end.
            for (int x = 0; x < 320; ++x) std::memcpy(line + 2 * kPixelBytes * x, &doubled[px[x]], 8);
        } else {
            for (std::uint32_t x = 0; x < 320; ++x) {
                // The mask wraps the address to the start of video memory. For example, source
                // 262,100 reads its first 44 bytes from the end and the rest from address 0 on.
                std::memcpy(line + 2 * kPixelBytes * x, &doubled[vram_[(source + x) & kMask]], 8);
            }
        }
    }
}

template <std::size_t kPixelBytes>
void Vga::scanOutText(std::uint8_t* out, std::uint64_t frameNumber) const {
    std::array<std::array<std::uint8_t, 4>, 16> colours{};
    // The 16 colours are read from the DAC through the attribute mapping on every frame, so
    // palette writes also show in text mode.
    for (std::size_t c = 0; c < 16; ++c) {
        const std::size_t e = std::size_t{kTextColourToDac[c]} * 3;
        colours[c] = {dacTo8(dac_[e]), dacTo8(dac_[e + 1]), dacTo8(dac_[e + 2]), 0xFF};
    }
    // The phase flips every 16 frames: frames 0..15 show blinking characters, and frames 16..31
    // hide them.
    const bool blinkShowsForeground = (frameNumber / 16) % 2 == 0;
    constexpr std::size_t kLineBytes = std::size_t{kFrameWidth} * kPixelBytes;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            // Each cell is a character byte then an attribute byte, read from the start of text
            // memory. The 80 x 25 cells use its first 4000 bytes, and the start address plays no
            // part here.
            const std::size_t cell = (std::size_t(row) * kTextColumns + std::size_t(col)) * 2;
            const std::uint8_t ch = text_[cell];
            const std::uint8_t attr = text_[cell + 1];
            // Bits 4..6 choose the background and bit 7 is the blink bit. A hidden character is
            // drawn in its background colour.
            const auto& bg = colours[(attr >> 4) & 7];
            const bool hidden = (attr & 0x80) != 0 && !blinkShowsForeground;
            const auto& fg = hidden ? bg : colours[attr & 15];
            for (int gy = 0; gy < 16; ++gy) {
                // Each glyph is 8 by 16 pixels, so 80 columns and 25 rows fill the 640 x 400
                // frame.
                const std::uint8_t bits = kConsoleFont8x16[std::size_t{ch} * 16 + std::size_t(gy)];
                std::uint8_t* p =
                    out + kLineBytes * std::size_t(row * 16 + gy) + std::size_t(col) * 8 * kPixelBytes;
                for (int gx = 0; gx < 8; ++gx) {
                    const auto& c = (bits & (0x80 >> gx)) ? fg : bg;
                    // Only kPixelBytes of the four colour bytes are copied, so RGB24 output leaves
                    // out alpha.
                    std::memcpy(p, c.data(), kPixelBytes);
                    p += kPixelBytes;
                }
            }
        }
    }
}

}  // namespace retrace::machine
