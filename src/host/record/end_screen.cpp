/*
 * Replays a saved 80x25 text screen through a private Vga set to text mode, scanning it into one
 * owned RGB buffer that each render call overwrites.
 */
#include "host/record/end_screen.hpp"

#include <algorithm>

namespace retrace::host::record {

EndScreen::EndScreen(const std::array<std::uint8_t, 4000>& text)
    : vga_(std::make_unique<machine::Vga>()), rgb_(machine::Vga::kFrameBytes + 8) {
    vga_->setMode(machine::Vga::kModeText, true);
    std::ranges::copy(text, vga_->textMemory().begin());
}

const std::uint8_t* EndScreen::render(std::uint64_t number) {
    vga_->scanOut(rgb_.data(), number);
    return rgb_.data();
}

}  // namespace retrace::host::record
