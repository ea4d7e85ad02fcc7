// The keyboard filter: while it is in place only the make codes of Esc, keypad minus and
// keypad plus reach the keyboard BIOS; every other byte is acknowledged and dropped.
#pragma once

#include "player/show.hpp"

namespace retrace::player::frame {

void installKeyFilter(Show& show);
void removeKeyFilter(Show& show);
// The interrupt 9 handler while the filter is in place.
void keyFilterHandler(machine::Machine& pc);

}  // namespace retrace::player::frame
