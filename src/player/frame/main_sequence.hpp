// The whole run of the player, from entry to exit.
#pragma once

#include "player/show.hpp"

namespace retrace::player::frame {

// Start effect, graphics mode, key filter, intro, the frame loop until a keystroke waits,
// outro, text mode with the end screen and the exit text, exit code 0. Never returns.
[[noreturn]] void runShow(Show& show);

}  // namespace retrace::player::frame
