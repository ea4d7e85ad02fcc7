#include "machine/machine.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "machine/io_ports.hpp"

namespace retrace::machine {
namespace {

TEST(InputStatus, EachWaitTakesExactlyOneRetrace) {
    Machine pc;
    auto wait = [&pc] {
        while (pc.in(0x3DA) & 8) {
        }
        while (!(pc.in(0x3DA) & 8)) {
        }
    };
    wait();
    EXPECT_EQ(pc.retraces(), 1u);
    wait();
    wait();
    EXPECT_EQ(pc.retraces(), 3u);
    EXPECT_EQ(pc.framesCompleted(), 2u);  // retrace 0 completes no frame
    // Called inside a retrace, the wait returns at the start of the next one.
    pc.in(0x3DA);  // a single poll: the next retrace has begun and is in progress
    ASSERT_TRUE(pc.inRetrace());
    EXPECT_EQ(pc.retraces(), 4u);
    wait();
    EXPECT_EQ(pc.retraces(), 5u);
}

// A keyboard handler that records the bytes it takes and answers as the BIOS's does.
struct RecordingHandler {
    std::vector<std::uint8_t> taken;
    bool endOfInterrupt = true;

    void install(Machine& pc) {
        const FarPtr at{0x1000, 0};
        pc.placeRoutine(at, [this, &pc] {
            taken.push_back(pc.in(port::kKeyboardData));
            if (endOfInterrupt) pc.out(port::kPicCommand, port::kEndOfInterrupt);
        });
        pc.writeWord({0, 9 * 4}, at.offset);
        pc.writeWord({0, 9 * 4 + 2}, at.segment);
    }
};

ScanCodes codes(std::initializer_list<std::uint8_t> bytes) {
    ScanCodes c;
    for (const auto b : bytes) c.add(b);
    return c;
}

TEST(Irq1, KeysWaitForTheInterruptFlagAndForEachEndOfInterrupt) {
    Machine pc;
    RecordingHandler handler;
    handler.install(pc);
    pc.cli();
    pc.raiseKeys(codes({0x01, 0x81}));
    EXPECT_TRUE(handler.taken.empty()) << "delivered with interrupts off";
    pc.sti();
    EXPECT_EQ(handler.taken, (std::vector<std::uint8_t>{0x01, 0x81}));

    // Without an end of interrupt the next byte waits for one.
    handler.endOfInterrupt = false;
    pc.raiseKeys(codes({0x39, 0xB9}));
    EXPECT_EQ(handler.taken.size(), 3u);
    pc.out(port::kPicCommand, 0x60);  // not an end of interrupt
    EXPECT_EQ(handler.taken.size(), 3u);
    handler.endOfInterrupt = true;
    pc.out(port::kPicCommand, port::kEndOfInterrupt);
    EXPECT_EQ(handler.taken, (std::vector<std::uint8_t>{0x01, 0x81, 0x39, 0xB9}));
}

TEST(Irq1, TheBiosHandlerTurnsScanCodesIntoKeystrokes) {
    Machine pc;
    pc.raiseKeys(codes({0x1E, 0x9E}));  // a, pressed and let go
    Regs r;
    r.ax = 0x0100;
    pc.interrupt(0x16, r);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x1E61);
    r.ax = 0x0000;
    pc.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x1E61);
    // Waiting with no keys to come gives no keystroke rather than waiting forever.
    r.ax = 0x0000;
    pc.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0);
}

}  // namespace
}  // namespace retrace::machine
