// Frames of the text screen a program left when it ended: the display shows no further
// completed frame after the exit, so a recording adds these itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/vga.hpp"

namespace retrace::host::record {

class EndScreen {
public:
    // The 80x25 text screen (character, attribute) in mode 03h with its default palette.
    explicit EndScreen(const std::array<std::uint8_t, 4000>& text);
    // The screen as frame `number` shows it (blinking cells follow the frame count).
    [[nodiscard]] const std::uint8_t* render(std::uint64_t number);
    [[nodiscard]] const machine::Vga& vga() const { return *vga_; }

private:
    std::unique_ptr<machine::Vga> vga_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace retrace::host::record
