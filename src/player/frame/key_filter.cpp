/*
 * Swaps the interrupt 9 vector at 0000:0024h for the filter handler and saves the old offset and
 * segment at kPreviousKeyHandler so removeKeyFilter can put them back, so install must come before
 * remove. The handler reads the scan code and passes three codes to the previous handler by a far
 * jump. For every other code it acknowledges the keyboard and sends end of interrupt itself.
 */
#include "player/frame/key_filter.hpp"

#include "machine/io_ports.hpp"

namespace retrace::player::frame {
namespace {

// Vector 9 takes four bytes at 9 * 4 = 36: the offset word, then the segment word.
constexpr FarPtr kVectorOffset{0, 9 * 4};
constexpr FarPtr kVectorSegment{0, 9 * 4 + 2};
constexpr FarPtr kPreviousSegment{kPreviousKeyHandler.segment,
                                  static_cast<std::uint16_t>(kPreviousKeyHandler.offset + 2)};

}  // namespace

void installKeyFilter(Show& show) {
    auto& pc = show.pc;
    // With interrupts off, no keystroke can arrive between the offset and segment writes and jump
    // through a half-written vector.
    pc.cli();
    pc.writeWord(kPreviousKeyHandler, pc.readWord(kVectorOffset));
    pc.writeWord(kPreviousSegment, pc.readWord(kVectorSegment));
    pc.writeWord(kVectorOffset, kKeyFilterHandler.offset);
    pc.writeWord(kVectorSegment, kKeyFilterHandler.segment);
    pc.sti();
}

void removeKeyFilter(Show& show) {
    auto& pc = show.pc;
    pc.cli();
    pc.writeWord(kVectorOffset, pc.readWord(kPreviousKeyHandler));
    pc.writeWord(kVectorSegment, pc.readWord(kPreviousSegment));
    pc.sti();
}

void keyFilterHandler(machine::Machine& pc) {
    const std::uint8_t code = pc.in(machine::port::kKeyboardData);
    if (code == 0x01 || code == 0x4A || code == 0x4E) {
        // Esc, keypad minus, keypad plus: the previous handler takes the interrupt as its own.
        pc.jumpFar({pc.readWord(kPreviousSegment), pc.readWord(kPreviousKeyHandler)});
        return;
    }
    const std::uint8_t control = pc.in(machine::port::kSystemControl);
    // Raising the acknowledge bit and then writing the old value back pulses it and leaves the
    // other bits of the port as they were.
    pc.out(machine::port::kSystemControl, control | machine::port::kKeyboardAcknowledge);
    pc.out(machine::port::kSystemControl, control);
    // Without end of interrupt the controller would deliver no further keyboard interrupts.
    pc.out(machine::port::kPicCommand, machine::port::kEndOfInterrupt);
}

}  // namespace retrace::player::frame
