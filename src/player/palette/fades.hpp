// Whole-palette fades: to black from whatever the DAC holds, and the picture in from black.
// Every step moves each component by one unit and then waits for the next retrace.
#pragma once

#include "player/show.hpp"

namespace retrace::player::palette {

enum class FadeUse { Start, Outro };

void fadeToBlack(Show& show, FadeUse use);
void fadeInPicture(Show& show);

}  // namespace retrace::player::palette
