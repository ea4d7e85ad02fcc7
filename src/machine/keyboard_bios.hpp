// The keyboard BIOS of the emulated PC: the interrupt 9 scan code logic (shift state, prefix
// bytes, break codes) and the 15-keystroke buffer that interrupt 16h reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "machine/types.hpp"

namespace retrace::machine {

class KeyboardBios {
public:
    static constexpr std::size_t kCapacity = 15;

    // Shift-state bits, as the BIOS keeps them.
    static constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                                  kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;

    // One scan code byte as interrupt 9 hands it over. Make codes but those of Shift, Ctrl,
    // Alt and the lock keys become keystrokes; the rest only update the shift state.
    void handleScanCode(std::uint8_t code);

    // Puts a keystroke (scan code << 8 | character) into the buffer; false when it is full.
    bool push(std::uint16_t keystroke);
    [[nodiscard]] std::optional<std::uint16_t> peek() const;
    std::optional<std::uint16_t> pop();
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] std::uint8_t shiftState() const { return shift_; }

    // INT 16h: 00h/10h wait for a keystroke and take it, 01h/11h look at the next one (ZF set:
    // none), 02h the shift state. While the buffer is empty, waitForKey lets the display run
    // on to its next retrace (keys come after frames); it returns false when no key will ever
    // come, and the wait then gives no keystroke (AX = 0) instead of lasting forever.
    void service(Regs& regs, const std::function<bool()>& waitForKey);

    // The keystroke a make code gives under the current shift state.
    [[nodiscard]] std::uint16_t keystrokeFor(std::uint8_t make, bool extended) const;

private:
    std::array<std::uint16_t, kCapacity> buffer_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint8_t shift_ = 0;
    bool extendedPrefix_ = false;
    int pauseBytesLeft_ = 0;
};

}  // namespace retrace::machine
