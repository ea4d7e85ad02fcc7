/*
 * Runs the intro once as a probe to fix the recording's length. planRecording parses the user's
 * keys and wraps them in ProbeKeys. With the automatic Esc, an afterFrame hook feeds ScriptWatch
 * the script position, pixel count and scroll speed read from the PC's memory after each frame. On
 * enough restarts, or at the show cap, the hook sets the Esc frame, which ProbeKeys then sends.
 * The outcome fills Plan: frame counts, the Esc added to the keys, notes and the end-screen hold.
 */
#include "host/record/plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/record/rates.hpp"
#include "host/session/runner.hpp"
#include "machine/machine.hpp"
#include "player/show.hpp"

namespace retrace::host::record {
namespace {

namespace field = player::content::field;

constexpr std::uint8_t kEscMake = 0x01;
constexpr std::uint8_t kEscBreak = 0x81;

// The user's keys, and Esc once the probe has chosen its frame.
class ProbeKeys final : public machine::KeySource {
public:
    explicit ProbeKeys(const std::vector<KeyEvent>& events) : script_(events) {}
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override {
        script_.keysAfterFrame(frame, out);
        // Esc make and break go in only for the frame the hook chose, after the user's keys for
        // that frame.
        if (esc && static_cast<std::int64_t>(*esc) == frame) {
            out.add(kEscMake);
            out.add(kEscBreak);
            escSent_ = true;
        }
    }
    // Until the Esc has gone out, the probe's key source never reports itself exhausted.
    [[nodiscard]] bool exhausted() const override { return escSent_ && script_.exhausted(); }
    [[nodiscard]] const std::vector<std::uint8_t>& typedAhead() const { return script_.typedAhead(); }

    std::optional<std::uint64_t> esc;

private:
    KeyScript script_;
    bool escSent_ = false;
};

std::string duration(std::uint64_t frames) {
    // Rounded to the nearest second: 59.5 s becomes 60 and shows as 1:00.
    const auto seconds = static_cast<std::uint64_t>(static_cast<double>(frames) / kDisplayRate + 0.5);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

}  // namespace

bool ScriptWatch::restarted(std::uint16_t newPosition, std::uint8_t pixelCount, std::uint16_t speed) {
    const std::uint16_t old = position;
    position = newPosition;
    // 0xFFFF means no position yet, so the first reading is only stored.
    if (old == 0xFFFF || newPosition == 0xFFFF) return false;  // not started yet
    if (newPosition < old) return true;
    // Back at the same byte: only if a glyph was fetched in this frame, which leaves the pixel
    // count at the speed (it is set to 0 before the band moves).
    return newPosition == old && pixelCount == static_cast<std::uint8_t>(speed);
}

bool automaticEsc(const ContentOptions& options) {
    // The automatic Esc applies with --passes, or when neither keys nor a frame limit are given.
    return options.passes.has_value() || (options.keys.empty() && !options.frames.has_value());
}

Plan planRecording(std::span<const std::uint8_t, player::content::kImageSize> image, const ContentOptions& options) {
    Plan plan;
    plan.keys = parseKeyScript(options.keys);
    const bool automatic = automaticEsc(options);
    const std::uint32_t passes = options.passes.value_or(1);
    const std::uint64_t showCap = framesFor(kMaxShowSeconds);
    // The run limit without --frames: the show cap plus the outro's allowance.
    const std::uint64_t cap = showCap + framesFor(kMaxOutroSeconds);

    ProbeKeys keys(plan.keys);
    ScriptWatch watch;
    bool capped = false;
    host::RunSetup setup;
    setup.keys = &keys;
    setup.typedAhead = keys.typedAhead();
    setup.frameLimit = options.frames ? *options.frames : cap;
    if (automatic) {
        setup.afterFrame = [&](const machine::Machine& pc, std::uint64_t frame) {
            // Once the Esc frame is set, the hook stops, so restarts stay as counted up to it.
            if (keys.esc) return;
            const auto word = [&pc](std::size_t offset) { return pc.readWord(player::imageAddress(offset)); };
            const bool restart = watch.restarted(word(field::kScriptPos),
                                                 pc.readByte(player::imageAddress(field::kPixelCount)),
                                                 word(field::kScrollSpeed));
            // With passes 2, the first restart makes restarts 1 and the run goes on; the second
            // makes 2 and sets Esc after that frame.
            if (restart && ++plan.restarts >= passes) {
                keys.esc = frame;
            } else if (frame + 1 >= showCap) {
                keys.esc = frame;
                capped = true;
            }
        };
    }
    const RunOutcome outcome = runIntro(image, setup);
    plan.exits = outcome.exitCode.has_value();
    plan.showFrames = outcome.frames;
    plan.escAfter = keys.esc;
    // The Esc joins the key script so the recording run presses it at the same frame.
    if (keys.esc) plan.keys.push_back(KeyEvent{static_cast<std::int64_t>(*keys.esc), {kEscMake, kEscBreak}});

    if (capped) {
        plan.notes.push_back(fmt::format(
            "the scroll script did not restart {} within {} ({} frames): Esc after that; --seconds or --keys choose "
            "another length",
            passes == 1 ? "once" : fmt::format("{} times", passes), duration(showCap), showCap));
    }
    // Without an exit, a run with no --frames is an error; with --frames the recording just stops
    // at the limit.
    if (!plan.exits) {
        if (!options.frames) {
            throw InputError(fmt::format(
                "record: the show did not end within {} ({} frames): give --frames N or --seconds S, or a key "
                "that ends it such as esc@700",
                duration(cap), cap));
        }
        if (automatic && plan.showFrames < *options.frames) {
            plan.notes.push_back(fmt::format("the outro did not end within {}: the recording stops there",
                                             duration(framesFor(kMaxOutroSeconds))));
        }
    }
    plan.runLimit = options.frames;
    if (plan.exits) {
        // The default hold is two seconds with the automatic Esc and none otherwise.
        const double hold = options.holdSeconds.value_or(automatic ? 2.0 : 0.0);
        plan.holdFrames = framesFor(hold);
        // Trimmed to the frames left: --frames 1000, showFrames 900 and a 140-frame hold give 100.
        // The inner min keeps the subtraction from wrapping.
        if (options.frames) plan.holdFrames = std::min(plan.holdFrames, *options.frames - std::min(*options.frames, plan.showFrames));
    }
    return plan;
}

}  // namespace retrace::host::record
