/*
 * Builds the setup of a run and runs the player's program on a reset PC, returning what the PC
 * showed and held when it stopped. When afterFrame is set, ObservedSink sits between the PC and
 * the host's sink and calls the hook after each frame.
 */
#include "host/session/runner.hpp"

#include <algorithm>

#include "machine/machine.hpp"
#include "player/show.hpp"

namespace retrace::host {
namespace {

// Passes frames on to the host's sink, then lets the host look at the PC.
class ObservedSink final : public machine::FrameSink {
public:
    ObservedSink(machine::FrameSink* inner, const RunSetup& setup) : inner_(inner), setup_(setup) {}
    [[nodiscard]] bool wantsPixels() const override { return inner_ != nullptr && inner_->wantsPixels(); }
    void frameCompleted(const machine::Frame& frame) override {
        if (inner_ != nullptr) inner_->frameCompleted(frame);
        // pc_ is null until runIntro sets it after reset, so any frame before then reaches the
        // inner sink but not afterFrame.
        if (pc_ != nullptr) setup_.afterFrame(*pc_, frame.number);
    }
    const machine::Machine* pc_ = nullptr;

private:
    machine::FrameSink* inner_;
    const RunSetup& setup_;
};

}  // namespace

RunSetup liveRunSetup(machine::Clock& clock, machine::FrameSink& frames, machine::KeySource& keys,
                      machine::ConsoleOutput* console) {
    RunSetup setup;
    setup.clock = &clock;
    setup.frames = &frames;
    setup.keys = &keys;
    setup.console = console;
    setup.outputRedirected = console != nullptr;
    return setup;
}

RunOutcome runIntro(std::span<const std::uint8_t, player::content::kImageSize> image, const RunSetup& setup) {
    machine::Machine pc;
    return runIntro(pc, image, setup);
}

RunOutcome runIntro(machine::Machine& pc, std::span<const std::uint8_t, player::content::kImageSize> image,
                    const RunSetup& setup) {
    ObservedSink observed(setup.frames, setup);
    // Without an afterFrame hook the host's sink is passed on directly and observed stays unused.
    machine::FrameSink* sink = setup.afterFrame ? &observed : setup.frames;
    pc.reset({setup.clock, sink, setup.keys, setup.console, setup.outputRedirected});
    observed.pc_ = &pc;
    pc.setFrameLimit(setup.frameLimit);
    player::loadProgram(pc, image);
    machine::ScanCodes ahead;
    // Typed-ahead codes are raised after the program is loaded and before started or run, so they
    // are already pending when the program starts.
    for (const std::uint8_t b : setup.typedAhead) ahead.add(b);
    pc.raiseKeys(ahead);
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
