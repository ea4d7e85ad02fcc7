// The 8042 keyboard controller: it holds the scan codes the keyboard sent that the CPU has not
// taken yet (256 bytes; beyond that, bytes are lost), shows the one taken last at port 60h,
// and keeps the system control port 61h, whose bit 7 a handler pulses to acknowledge a byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/host_interfaces.hpp"

namespace retrace::machine {

class KeyboardController {
public:
    void reset();
    // Bytes from the keyboard, queued behind those not yet taken.
    void receive(const ScanCodes& codes);
    [[nodiscard]] bool pending() const { return count_ > 0; }
    // Moves the next queued byte to the data port (the CPU takes IRQ 1 for it).
    void latchNext();
    [[nodiscard]] std::uint8_t data() const { return data_; }
    [[nodiscard]] std::uint8_t systemControl() const { return control_; }
    void writeSystemControl(std::uint8_t value) { control_ = value; }

private:
    std::array<std::uint8_t, 256> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0x30;
};

}  // namespace retrace::machine
