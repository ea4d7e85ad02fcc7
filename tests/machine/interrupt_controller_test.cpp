/*
 * Checks that an IRQ stays in service from acknowledge() until an end-of-interrupt command
 * arrives, and that writeCommand returns true only for that command.
 */
#include "machine/interrupt_controller.hpp"

#include <gtest/gtest.h>

#include "machine/io_ports.hpp"

namespace retrace::machine {
namespace {

TEST(InterruptController, OnlyAnEndOfInterruptEndsTheIrqInService) {
    InterruptController pic;
    EXPECT_FALSE(pic.inService());
    pic.acknowledge();
    EXPECT_FALSE(pic.writeCommand(0x60));
    EXPECT_TRUE(pic.inService());
    EXPECT_TRUE(pic.writeCommand(port::kEndOfInterrupt));
    EXPECT_FALSE(pic.inService());
}

}  // namespace
}  // namespace retrace::machine
