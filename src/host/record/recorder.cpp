/*
 * Connects planning to output. openWriter checks the options against the chosen format before the
 * format opens its writer. runPlan runs the intro with a Counting wrapper between the machine and
 * the sink, so every frame is forwarded, counted and reported to onFrame in one place. That holds
 * whether the frame comes from the show or from the end screen built afterwards.
 */
#include "host/record/recorder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/common/errors.hpp"
#include "host/record/end_screen.hpp"
#include "host/session/runner.hpp"

namespace retrace::host::record {
namespace {

// Passes frames on and reports each.
class Counting final : public machine::FrameSink {
public:
    Counting(machine::FrameSink& inner, const std::function<void()>& onFrame) : inner_(inner), onFrame_(onFrame) {}
    // The inner sink decides whether frames carry rendered pixels; runPlan asks this too before
    // rendering end-screen frames.
    [[nodiscard]] bool wantsPixels() const override { return inner_.wantsPixels(); }
    void frameCompleted(const machine::Frame& frame) override {
        inner_.frameCompleted(frame);
        ++count;
        if (onFrame_) onFrame_();
    }
    std::uint64_t count = 0;

private:
    machine::FrameSink& inner_;
    // Held by reference: the function passed in must outlive this object, as runPlan's own
    // parameter does.
    const std::function<void()>& onFrame_;
};

}  // namespace

std::unique_ptr<FrameWriter> openWriter(Format format, const std::string& output, const OutputOptions& options) {
    if (!options.codec.empty() && !format->encoded) {
        std::vector<std::string_view> encoded;
        for (const FormatSpec& f : formats()) {
            if (f.encoded) encoded.push_back(f.name);
        }
        throw InputError(fmt::format("record: --codec is for {}, not {}", fmt::join(encoded, ", "), format->name));
    }
    const OutputSize size = chooseSize(format, options);
    if (output == "-" && !format->frameStream) {
        throw InputError("record: only the raw format can go to standard output");
    }
    return format->open(output, size, options);
}

std::uint64_t runPlan(std::span<const std::uint8_t, player::content::kImageSize> image, const Plan& plan,
                      machine::FrameSink& sink, machine::ConsoleOutput* console, const std::function<void()>& onFrame) {
    KeyScript keys(plan.keys);
    Counting counting(sink, onFrame);
    RunSetup setup;
    setup.frames = &counting;
    setup.keys = &keys;
    setup.console = console;
    setup.frameLimit = plan.runLimit;
    setup.typedAhead = keys.typedAhead();
    const RunOutcome outcome = runIntro(image, setup);
    // End-screen frames follow only when the run produced an exit code, and they continue the
    // numbering: a 500-frame show with 100 hold frames adds frames 500 to 599, and runPlan returns
    // 600.
    if (outcome.exitCode && plan.holdFrames > 0) {
        EndScreen screen(outcome.textScreen);
        for (std::uint64_t i = 0; i < plan.holdFrames; ++i) {
            const std::uint64_t number = outcome.frames + i;
            machine::Frame frame{number, nullptr, &screen.vga()};
            if (counting.wantsPixels()) frame.rgb = screen.render(number);
            counting.frameCompleted(frame);
        }
    }
    return counting.count;
}

}  // namespace retrace::host::record
