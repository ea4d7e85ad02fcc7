#include <gtest/gtest.h>

#include "host/session/key_script.hpp"
#include "host/session/runner.hpp"
#include "machine/machine.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

struct Recorded {
    host::RunOutcome outcome;
    std::vector<FrameState> frames;
};

Recorded record(const TestImage& image, std::string_view keys, machine::Machine* pc) {
    StateRecorder recorder(ScanOut::Keep);
    host::KeyScript script(host::parseKeyScript(keys));
    host::RunSetup setup;
    setup.frames = &recorder;
    setup.keys = &script;
    setup.typedAhead = script.typedAhead();
    const auto span = std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size());
    Recorded r;
    r.outcome = pc != nullptr ? host::runIntro(*pc, span, setup) : host::runIntro(span, setup);
    r.frames = std::move(recorder.frames);
    return r;
}

// A PC used for one run and reset runs the next exactly as a new one: nothing of the first
// run (split line, blank start, DAC, memory, keys, a program stopped mid-outro with a key
// waiting) shows in the second.
TEST(Runner, AResetPcRunsAShowAsANewOneDoes) {
    TestImage first;
    first.gradientPicture().effects(2, 4, 4);
    first.view().setWord(field::kOutroSlideSpeed, 3);
    TestImage second;
    second.gradientPicture().effects(1, 1, 2);
    machine::Machine pc;
    StateRecorder ignored;
    host::KeyScript keys(host::parseKeyScript("esc@80,a@190"));
    host::RunSetup setup;
    setup.frames = &ignored;
    setup.keys = &keys;
    setup.frameLimit = 200;  // stopped in the slide-out
    const auto span = std::span<const std::uint8_t, player::content::kImageSize>(first.bytes().data(), first.bytes().size());
    ASSERT_FALSE(host::runIntro(pc, span, setup).exitCode.has_value());

    const auto fresh = record(second, "esc@10", nullptr);
    const auto reused = record(second, "esc@10", &pc);
    ASSERT_EQ(fresh.outcome.exitCode, 0);
    EXPECT_EQ(reused.outcome.exitCode, 0);
    EXPECT_EQ(reused.outcome.frames, fresh.outcome.frames);
    EXPECT_EQ(reused.outcome.textScreen, fresh.outcome.textScreen);
    EXPECT_EQ(reused.outcome.cursorRow, fresh.outcome.cursorRow);
    EXPECT_EQ(reused.outcome.keystrokesLeft, fresh.outcome.keystrokesLeft);
    ASSERT_EQ(reused.frames.size(), fresh.frames.size());
    for (std::size_t i = 0; i < fresh.frames.size(); ++i) EXPECT_EQ(reused.frames[i], fresh.frames[i]) << "frame " << i;
}

}  // namespace
}  // namespace retrace::test
