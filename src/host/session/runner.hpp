// Runs the player on an emulated PC with the host's clock, frame sink, keys and console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "machine/host_interfaces.hpp"
#include "player/content/content_image.hpp"

namespace retrace::machine {
class Machine;
}

namespace retrace::host {

struct RunSetup {
    machine::Clock* clock = nullptr;  // null: virtual time, as fast as possible
    machine::FrameSink* frames = nullptr;
    machine::KeySource* keys = nullptr;
    machine::ConsoleOutput* console = nullptr;
    bool outputRedirected = false;  // the program's output goes to `console` only, not the screen
    std::optional<std::uint64_t> frameLimit;
    std::vector<std::uint8_t> typedAhead;  // scan codes pressed before the program starts
    // Called on the run's thread with the PC before the program starts: a host keeps it to
    // call requestStop() from its own callbacks (a closed window).
    std::function<void(machine::Machine&)> started;
    // Called after each completed frame (after the frame sink, before that frame's keys) with
    // the PC as it stands then, so a host can watch the program's state in memory.
    std::function<void(const machine::Machine&, std::uint64_t frame)> afterFrame;
};

struct RunOutcome {
    std::optional<int> exitCode;  // nullopt: stopped by the host before the program ended
    std::uint64_t frames = 0;
    std::uint8_t videoMode = 0;
    std::array<std::uint8_t, 4000> textScreen{};  // the text console as the program left it
    int cursorRow = 0;
    int cursorColumn = 0;
    std::size_t keystrokesLeft = 0;  // left in the keyboard BIOS buffer for whatever reads next
};

// The setup of a live show: paced by the clock, one host object for frames and keys, and the
// program's output redirected to `console` when there is one (else it shows on the screen only).
RunSetup liveRunSetup(machine::Clock& clock, machine::FrameSink& frames, machine::KeySource& keys,
                      machine::ConsoleOutput* console);

RunOutcome runIntro(std::span<const std::uint8_t, player::content::kImageSize> image, const RunSetup& setup);
// The same on a PC the caller keeps, reset first: many runs without building a PC for each.
RunOutcome runIntro(machine::Machine& pc, std::span<const std::uint8_t, player::content::kImageSize> image,
                    const RunSetup& setup);

}  // namespace retrace::host
