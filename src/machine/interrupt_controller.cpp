/*
 * Only the end-of-interrupt value clears the in-service flag; any other command leaves it
 * unchanged.
 */
#include "machine/interrupt_controller.hpp"

#include "machine/io_ports.hpp"

namespace retrace::machine {

bool InterruptController::writeCommand(std::uint8_t value) {
    if (value != port::kEndOfInterrupt) return false;
    inService_ = false;
    return true;
}

}  // namespace retrace::machine
