// Plays an intro in an SDL window. The emulated PC runs on a thread of its own, paced by the
// wall clock at the display's 70.086 Hz whatever the monitor's rate; the window's thread
// shows the newest completed frame at each of the monitor's refreshes (vsync where the
// renderer has it), so frames are presented evenly and the show's speed never follows the
// monitor. Both threads sleep between frames.
//
// Keys: scan code set 1 bytes (see sdl_keys.hpp), delivered after the next completed frame.
// F11 and Alt+Enter switch fullscreen and do not reach the PC. Closing the window, SIGINT or
// SIGTERM end the show at the next retrace, with no outro.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/runner.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host::window {

struct WindowOptions {
    std::string title = "retrace";
    bool integerScale = false;  // scale the 640x480 picture by whole numbers only
    bool fullscreen = false;
    bool stats = false;  // print frame timing and CPU use to standard error at the end
    // With a reload, the run ends when reload->restart() asks, and its status shows over the
    // bottom of the picture while it is not empty.
    const LiveReload* reload = nullptr;
};

struct WindowResult {
    RunOutcome outcome;
    bool closed = false;  // the window was closed or a signal came before the program ended
    int signal = 0;       // that signal, if one came
};

// True when the environment names a display server to open a window on.
bool displayAvailable();

// nullopt when no window can be opened (the reason is in `why`).
std::optional<WindowResult> playInWindow(std::span<const std::uint8_t, player::content::kImageSize> image,
                                         machine::ConsoleOutput* console, const WindowOptions& options, std::string& why);

}  // namespace retrace::host::window
