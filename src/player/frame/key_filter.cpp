#include "player/frame/key_filter.hpp"

namespace retrace::player::frame {
namespace {

constexpr FarPtr kVectorOffset{0, 9 * 4};
constexpr FarPtr kVectorSegment{0, 9 * 4 + 2};
constexpr FarPtr kPreviousSegment{kPreviousKeyHandler.segment,
                                  static_cast<std::uint16_t>(kPreviousKeyHandler.offset + 2)};

}  // namespace

void installKeyFilter(Show& show) {
    auto& pc = show.pc;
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
    const std::uint8_t code = pc.in(0x60);
    if (code == 0x01 || code == 0x4A || code == 0x4E) {
        // Esc, keypad minus, keypad plus: the previous handler takes the interrupt as its own.
        pc.jumpFar({pc.readWord(kPreviousSegment), pc.readWord(kPreviousKeyHandler)});
        return;
    }
    const std::uint8_t control = pc.in(0x61);
    pc.out(0x61, control | 0x80);  // acknowledge the keyboard
    pc.out(0x61, control);
    pc.out(0x20, 0x20);  // end of interrupt
}

}  // namespace retrace::player::frame
