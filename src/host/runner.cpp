/*
 * Runs a program image on a fresh Machine built from the setup until run returns, then reports its
 * exit code, frame count, video mode, text screen, cursor and the keystrokes still queued.
 */
#include "host/runner.hpp"

#include <algorithm>

#include "machine/machine.hpp"
#include "player/show.hpp"

namespace retrace::host {

RunOutcome runIntro(std::span<const std::uint8_t, player::content::kImageSize> image, const RunSetup& setup) {
    machine::Machine pc({setup.clock, setup.frames, setup.keys, setup.console});
    pc.setFrameLimit(setup.frameLimit);
    player::loadProgram(pc, image);
    machine::ScanCodes ahead;
    for (const std::uint8_t b : setup.typedAhead) ahead.add(b);
    pc.raiseKeys(ahead);
    // The hook sees the machine with the program loaded and its typed-ahead keys raised, before
    // anything runs.
    if (setup.started) setup.started(pc);

    RunOutcome outcome;
    outcome.exitCode = pc.run([](machine::Machine& m) { player::runProgram(m); });
    outcome.frames = pc.framesCompleted();
    outcome.videoMode = pc.vga().mode();
    std::copy_n(pc.vga().textMemory().begin(), outcome.textScreen.size(), outcome.textScreen.begin());
    outcome.cursorRow = pc.cursorRow();
    outcome.cursorColumn = pc.cursorColumn();
    outcome.keystrokesLeft = pc.keyboard().size();
    return outcome;
}

}  // namespace retrace::host
