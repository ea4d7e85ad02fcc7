// SDL 2 is loaded when the first window is wanted (sdl_loader.cpp): whether it could be.
#pragma once

namespace retrace::host::window {

// True when the system's SDL 2 is loaded, or can be now.
bool sdlLoaded();

}  // namespace retrace::host::window
