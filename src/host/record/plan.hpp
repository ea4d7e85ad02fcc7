// What a recording holds. By default the whole intro as a viewer sees it: start effect,
// intro, one full pass of the scroll script (up to the frame in which the script restarts),
// then Esc, the outro, and two seconds of the end screen. A fast run without pixels (the
// probe) finds the frame of the restart and the length of the whole recording first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/key_script.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::record {

struct ContentOptions {
    std::optional<std::uint64_t> frames;  // at most this many frames in all (--frames, --seconds)
    std::optional<std::uint32_t> passes;  // Esc after this many restarts of the script (--passes)
    std::string keys;                     // the user's key script (--keys)
    std::optional<double> holdSeconds;    // seconds of the end screen (--hold)
};

// The automatic Esc comes at the latest after this much of the show; the outro may then run
// this much longer. Reaching either is reported.
inline constexpr double kMaxShowSeconds = 600;
inline constexpr double kMaxOutroSeconds = 120;

struct Plan {
    std::vector<KeyEvent> keys;             // the user's keys and the automatic Esc
    std::optional<std::uint64_t> runLimit;  // frame limit of the run
    std::uint64_t showFrames = 0;           // frames the run completes
    bool exits = false;                     // the program ends within the run
    std::uint64_t holdFrames = 0;           // end-screen frames after the exit
    std::optional<std::uint64_t> escAfter;  // the automatic Esc, right after this frame
    std::uint32_t restarts = 0;             // restarts of the script seen before the Esc
    std::vector<std::string> notes;         // what the user should know about the content

    [[nodiscard]] std::uint64_t total() const { return showFrames + holdFrames; }
};

// Whether the options ask for the automatic Esc (no --keys, --frames or --seconds, or --passes).
bool automaticEsc(const ContentOptions& options);

// Throws InputError for a key script that does not parse, or a show that would not end.
Plan planRecording(std::span<const std::uint8_t, player::content::kImageSize> image, const ContentOptions& options);

// Where the scroll script stands at the end of a frame, and whether it went back to its start
// in that frame: read from the content image in the PC's memory.
struct ScriptWatch {
    std::uint16_t position = 0xFFFF;
    bool restarted(std::uint16_t newPosition, std::uint8_t pixelCount, std::uint16_t speed);
};

}  // namespace retrace::host::record
