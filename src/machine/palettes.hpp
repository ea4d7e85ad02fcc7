// The VGA BIOS default palettes of modes 03h and 13h, as 256 x (r, g, b) 6-bit values.
#pragma once

#include <array>
#include <cstdint>

namespace retrace::machine {

using DacPalette = std::array<std::uint8_t, 768>;

// A 6-bit DAC value as the 8-bit level the display shows: the top bits repeated below, so that
// 0 is 0 and 63 is 255.
constexpr std::uint8_t dacTo8(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Attribute controller default mapping from text colour 0..15 to DAC entry.
inline constexpr std::array<std::uint8_t, 16> kTextColourToDac = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                  56, 57, 58, 59, 60, 61, 62, 63};

const DacPalette& defaultTextPalette();
const DacPalette& defaultGraphicsPalette();

}  // namespace retrace::machine
