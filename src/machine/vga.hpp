// The VGA of the emulated PC: video memory, text memory, the DAC, the CRTC registers the
// programs use, the two video modes (13h and 03h) and the scan-out of a frame to RGB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/host_interfaces.hpp"
#include "machine/palettes.hpp"

namespace retrace::machine {

class Vga {
public:
    static constexpr std::size_t kVideoMemorySize = 256 * 1024;  // graphics memory is its first 64 KiB
    static constexpr std::size_t kTextMemorySize = 32 * 1024;
    static constexpr int kFrameWidth = machine::kFrameWidth;
    static constexpr int kFrameHeight = machine::kFrameHeight;
    static constexpr std::size_t kFrameBytes = machine::kFrameBytes;
    static constexpr std::uint8_t kModeText = 0x03;
    static constexpr std::uint8_t kModeGraphics = 0x13;
    static constexpr int kTextColumns = 80;
    static constexpr int kTextRows = 25;

    Vga();
    // Back to the state it is built in, in place (its memory is too large for a temporary on a
    // small stack, such as WebAssembly's).
    void reset();

    // Video BIOS mode set. Only modes 03h and 13h exist; any other number is ignored.
    void setMode(std::uint8_t mode, bool clearMemory);
    [[nodiscard]] std::uint8_t mode() const { return mode_; }

    // DAC ports: 3C8h (write index), 3C7h (read index), 3C9h (data).
    void writeDacWriteIndex(std::uint8_t index);
    void writeDacReadIndex(std::uint8_t index);
    void writeDacData(std::uint8_t value);
    std::uint8_t readDacData();
    [[nodiscard]] std::uint8_t dacWriteIndex() const { return dacWriteIndex_; }
    // A whole register at once (BIOS block calls); values are taken modulo 64.
    void setDacRegister(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    [[nodiscard]] const DacPalette& dac() const { return dac_; }

    // CRTC ports: 3D4h (index), 3D5h (data).
    void writeCrtcIndex(std::uint8_t index) { crtcIndex_ = index; }
    [[nodiscard]] std::uint8_t crtcIndex() const { return crtcIndex_; }
    void writeCrtcData(std::uint8_t value);
    [[nodiscard]] std::uint8_t readCrtcData() const;
    [[nodiscard]] std::uint8_t crtcRegister(std::uint8_t index) const;

    // The start address as programmed, and as the display took it up at the last retrace.
    [[nodiscard]] std::uint16_t startAddress() const;
    [[nodiscard]] std::uint16_t latchedStartAddress() const { return latchedStart_; }
    void latchStartAddress() { latchedStart_ = startAddress(); }
    // The 10-bit line compare from registers 18h, 07h bit 4 and 09h bit 6.
    [[nodiscard]] std::uint16_t lineCompare() const;

    // Where in video memory the 320 pixels of scan line y (0..399) of the graphics mode are read
    // from: down to the line compare from the latched start address, below it from address 0;
    // each line is shown twice. The 320 bytes wrap around the end of video memory.
    [[nodiscard]] std::uint32_t graphicsLineAddress(std::uint32_t y) const {
        const std::uint32_t lc = lineCompare();
        return y <= lc ? (4u * latchedStart_ + 320u * (y / 2)) & (kVideoMemorySize - 1) : 320u * ((y - lc - 1) / 2);
    }

    std::span<std::uint8_t, kVideoMemorySize> videoMemory() { return vram_; }
    std::span<const std::uint8_t, kVideoMemorySize> videoMemory() const { return vram_; }
    std::span<std::uint8_t, kTextMemorySize> textMemory() { return text_; }
    std::span<const std::uint8_t, kTextMemorySize> textMemory() const { return text_; }

    // Renders the frame the display shows now, as 640x400 RGB24 rows, into out (which needs
    // kFrameBytes + 8 bytes: the fast path stores 8 bytes at a time). frameNumber sets the
    // blink phase of the text mode.
    void scanOut(std::uint8_t* out, std::uint64_t frameNumber) const;
    // The same frame as 640x400 RGBA rows (alpha 255), as a canvas takes it: kFrameRgbaBytes.
    static constexpr std::size_t kFrameRgbaBytes = std::size_t{kFrameWidth} * kFrameHeight * 4;
    void scanOutRgba(std::uint8_t* out, std::uint64_t frameNumber) const;

private:
    template <std::size_t kPixelBytes>
    void scanOutGraphics(std::uint8_t* out) const;
    template <std::size_t kPixelBytes>
    void scanOutText(std::uint8_t* out, std::uint64_t frameNumber) const;

    std::array<std::uint8_t, kVideoMemorySize> vram_{};
    std::array<std::uint8_t, kTextMemorySize> text_{};
    DacPalette dac_{};
    std::uint8_t mode_ = kModeText;
    std::uint8_t dacWriteIndex_ = 0;
    std::uint8_t dacWriteComponent_ = 0;
    std::array<std::uint8_t, 3> dacLatch_{};
    std::uint8_t dacReadIndex_ = 0;
    std::uint8_t dacReadComponent_ = 0;
    std::array<std::uint8_t, 0x19> crtc_{};
    std::uint8_t crtcIndex_ = 0;
    std::uint16_t latchedStart_ = 0;
};

}  // namespace retrace::machine
