// What the emulated PC needs from its host: a clock that paces the retraces, a sink for the
// frames the display completes, a source of key presses, and standard output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace retrace::machine {

class Vga;

// The display a host shows: frames of 640x400 pixels (the 400-line mode's scan-out, 320x200
// doubled), 70.086 of them a second (35043/500 exactly), meant to be seen at 4:3.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 400;
inline constexpr std::size_t kFramePixels = std::size_t{kFrameWidth} * kFrameHeight;
inline constexpr std::size_t kFrameBytes = kFramePixels * 3;  // RGB24
inline constexpr int kDisplayRateNum = 35043;
inline constexpr int kDisplayRateDen = 500;
inline constexpr double kDisplayRate = 70.086;
inline constexpr int kPictureWidth = 640;  // the 4:3 picture at its natural size
inline constexpr int kPictureHeight = 480;

// Paces the vertical retraces. Retrace n begins n display periods after retrace 0.
class Clock {
public:
    virtual ~Clock() = default;
    // Returns when retrace n may begin; never busy-waits.
    virtual void waitForRetrace(std::uint64_t n) = 0;
};

// A completed frame: the display as it stood when the retrace that ended it began.
struct Frame {
    std::uint64_t number = 0;
    const std::uint8_t* rgb = nullptr;  // 640x400 RGB24 rows, or null if the sink wants none
    const Vga* vga = nullptr;           // the display state the frame was built from
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // False when the sink needs no RGB scan-out (it reads the display state itself).
    [[nodiscard]] virtual bool wantsPixels() const { return true; }
    virtual void frameCompleted(const Frame& frame) = 0;
};

// Scan code bytes to deliver at one retrace.
struct ScanCodes {
    static constexpr std::size_t kCapacity = 64;
    std::array<std::uint8_t, kCapacity> bytes{};
    std::size_t count = 0;
    bool add(std::uint8_t b) {
        if (count == kCapacity) return false;
        bytes[count++] = b;
        return true;
    }
};

class KeySource {
public:
    virtual ~KeySource() = default;
    // Scan code bytes to raise right after frame `frame` completes (-1: at retrace 0).
    virtual void keysAfterFrame(std::int64_t frame, ScanCodes& out) = 0;
    // True when no key will ever come again (a finished key script).
    [[nodiscard]] virtual bool exhausted() const { return false; }
};

class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace retrace::machine
