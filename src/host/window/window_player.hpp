// Plays an intro in an SDL window. The emulated PC runs on a thread of its own, paced by the
// wall clock at the display's 70.086 Hz whatever the monitor's rate; the window's thread
// shows the newest completed frame at each of the monitor's refreshes (vsync where the
// renderer has it), so frames are presented evenly and the show's speed never follows the
// monitor. Both threads sleep between frames.
//
// Keys: scan code set 1 bytes (see sdl_keys.hpp), delivered after the next completed frame.
// F11 and Alt+Enter switch fullscreen and do not reach the PC. F12 or Ctrl+F5 (neither reaches
// the PC) writes the frame on screen as the PNG that `retrace shot` writes of that frame,
// named NAME-FRAME.png, and the title bar says where it went. Closing the window, SIGINT or
// SIGTERM end the show at the next retrace, with no outro.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/key_script.hpp"
#include "host/runner.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host::window {

// Writes a screenshot (640x400 RGB24, as the display shows it) to the path; throws InputError.
using ShotWriter = std::function<void(const std::filesystem::path& path, const std::uint8_t* rgb)>;

struct WindowOptions {
    std::string title = "retrace";
    bool integerScale = false;  // scale the 640x480 picture by whole numbers only
    bool fullscreen = false;
    bool stats = false;  // print frame timing and CPU use to standard error at the end
    KeyLog* keyLog = nullptr;  // keeps the keys the show was given, to replay the session
    std::string shotName = "retrace";  // screenshots are shotsDir/shotName-FRAME.png
    std::filesystem::path shotsDir = ".";
    ShotWriter writeShot;  // none: the screenshot key does nothing
    // With a reload, the run ends when reload->restart() asks, and its status shows over the
    // bottom of the picture while it is not empty.
    const LiveReload* reload = nullptr;
};

// Where the screenshot of a frame goes: DIR/NAME-000123.png.
std::filesystem::path shotPath(const WindowOptions& options, std::uint64_t frame);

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
