// Playing an intro for a person at a terminal: in a window where a display can be opened, in
// the terminal otherwise, then the end screen on the terminal the program was started from.
// Shared by the retrace command and the stand-alone bundle player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/session/key_script.hpp"
#include "host/session/live_show.hpp"
#include "host/window/shot_writer.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {

struct PlayRequest {
    std::string program = "retrace";  // the name messages begin with (a bundle's own)
    std::string title = "retrace";    // the window's title
    bool terminal = false;          // play in the terminal even where a window could open
    bool integerScale = false;
    bool fullscreen = false;
    bool stats = false;
    KeyLog* keyLog = nullptr;  // keeps the keys the show was given, to replay the session
    std::string shotName = "retrace";  // the window's screenshots: shotsDir/shotName-FRAME.png
    std::filesystem::path shotsDir = ".";
    window::ShotWriter writeShot;  // none: the screenshot key does nothing
    // Called once when the show has ended (true) or the window was closed before (false),
    // before a signal that closed it is raised again and before the end screen is shown.
    std::function<void(bool ended)> sessionEnded;
    // With a reload, the show starts again on reload->image(), in the same window or terminal,
    // whenever reload->restart() asks, and its status shows over the picture.
    const LiveReload* reload = nullptr;
    // For a source folder: where each run starts to show, and its script's places.
    const ShowSources* sources = nullptr;
};

// Plays the image and returns the program's exit code.
// Throws InputError when there is neither a display nor a terminal to play in.
int playIntro(std::span<const std::uint8_t, player::content::kImageSize> image, const PlayRequest& request);

}  // namespace retrace::host
