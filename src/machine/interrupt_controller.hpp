// The 8259 interrupt controller as the PC uses it: IRQ 1 (the keyboard) is in service from
// the moment the CPU takes it until the program writes an end of interrupt to port 20h.
#pragma once

#include <cstdint>

namespace retrace::machine {

class InterruptController {
public:
    void reset() { inService_ = false; }
    [[nodiscard]] bool inService() const { return inService_; }
    // The CPU takes the IRQ.
    void acknowledge() { inService_ = true; }
    // A write to the command port; true when it ended the IRQ in service (end of interrupt).
    bool writeCommand(std::uint8_t value);

private:
    bool inService_ = false;
};

}  // namespace retrace::machine
