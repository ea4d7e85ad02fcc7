// The working palette, the colour cycles that rotate ranges of it, and palette copies.
#pragma once

#include <cstdint>

#include "player/show.hpp"

namespace retrace::player::palette {

// Active cycles: slots 0 .. cycleTop. A cycleTop that names no slot (beyond the 20) counts
// as none active.
[[nodiscard]] std::size_t activeCycles(const content::ContentImage& image);

// Script operations. Commands that cannot be carried out (a 21st cycle, a drop with none
// active, an empty or reversed range) are skipped; a copy is cut at colour 255.
void addCycle(Show& show, std::uint8_t firstColour, std::uint8_t endColour, std::uint8_t delay);
void dropCycleRestore(Show& show);
void dropCycle(Show& show);
void copyPaletteRange(Show& show, std::uint8_t srcFirst, std::uint8_t srcEnd, std::uint8_t destFirst);

// Once per frame: rotates the due ranges of the working palette.
void cycleStep(Show& show);
// Once per frame after the band copy: every active range to the DAC.
void uploadCycles(Show& show);

}  // namespace retrace::player::palette
