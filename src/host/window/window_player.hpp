// Plays an intro in an SDL window. The emulated PC runs on a thread of its own, paced by the
// wall clock at the display's 70.086 Hz whatever the monitor's rate; the window's thread
// shows the newest completed frame at each of the monitor's refreshes (vsync where the
// renderer has it), so frames are presented evenly and the show's speed never follows the
// monitor. Both threads sleep between frames.
//
// Keys: scan code set 1 bytes (see sdl_keys.hpp), delivered after the next completed frame,
// except the window's own keys (window_keys.hpp), which never reach the PC.
// Closing the window, SIGINT or SIGTERM end the show at the next retrace, with no outro.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/key_script.hpp"
#include "host/session/live_show.hpp"
#include "host/window/shot_writer.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host::window {

struct WindowOptions {
    std::string program = "retrace";  // the name messages begin with
    std::string title = "retrace";
    bool integerScale = false;  // scale the 640x480 picture by whole numbers only
    bool fullscreen = false;
    bool stats = false;  // print frame timing and CPU use to standard error at the end
    KeyLog* keyLog = nullptr;  // keeps the keys the show was given, to replay the session
    std::string shotName = "retrace";  // screenshots are shotsDir/shotName-FRAME.png
    std::filesystem::path shotsDir = ".";
    ShotWriter writeShot;  // none: the screenshot key does nothing
    // With a reload, the show starts again in the same window on reload->image() whenever
    // reload->restart() asks, and its status shows over the bottom of the picture while it is
    // not empty.
    const LiveReload* reload = nullptr;
    // With sources, each run may seek, and the inspector shows the script's place in them.
    const ShowSources* sources = nullptr;
};

// Where the screenshot of a frame goes: DIR/NAME-000123.png.
std::filesystem::path shotPath(const WindowOptions& options, std::uint64_t frame);

struct WindowResult {
    RunOutcome outcome;
    bool closed = false;  // the window was closed or a signal came before the program ended
    int signal = 0;       // that signal, if one came
};

// The status bar's rows: at most 6 of 80 characters, broken at spaces and line ends; a longer
// text is cut with an ellipsis, drawn for the character \x01.
std::vector<std::string> statusRows(std::string_view text);

// True when the environment names a display server to open a window on.
bool displayAvailable();

// Shows message in a dialog box titled title, for a user started from a desktop with no
// terminal to read. False where no dialog could be shown (no SDL, no display).
bool showErrorDialog(const std::string& title, const std::string& message);

// nullopt when no window can be opened (the reason is in `why`).
std::optional<WindowResult> playInWindow(std::span<const std::uint8_t, player::content::kImageSize> image,
                                         machine::ConsoleOutput* console, const WindowOptions& options, std::string& why);

}  // namespace retrace::host::window
