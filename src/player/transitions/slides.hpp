// Split-screen slides: the picture rises into view, or the screen image sinks away, by
// moving the display's split line one step per retrace.
#pragma once

#include "player/show.hpp"

namespace retrace::player::transitions {

// Split lines 400, 400 - s, ..., 0. A speed that does not divide 400 ends with a last step
// to 0; a speed of 0 or above 400 brings the picture in one step.
void slideIn(Show& show);
// Split lines s, 2s, ... up to the first above 401. The end test is unsigned, so a speed of
// 8000h or more is a single step; a speed of 0 is taken as a single step as well.
void slideOut(Show& show);

}  // namespace retrace::player::transitions
