// What a recording holds: the automatic Esc after the script's passes, the end screen after
// the exit, and the limits of --frames.
#include <gtest/gtest.h>

#include <vector>

#include "host/common/errors.hpp"
#include "host/record/end_screen.hpp"
#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "host/record/rates.hpp"
#include "host/record/recorder.hpp"
#include "machine/vga.hpp"
#include "support/show_harness.hpp"

namespace retrace::host::record {
namespace {

using test::TestImage;
namespace field = player::content::field;

std::span<const std::uint8_t, player::content::kImageSize> bytesOf(const TestImage& image) {
    return std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size());
}

// Keeps every frame's pixels and mode.
class Keep final : public machine::FrameSink {
public:
    void frameCompleted(const machine::Frame& frame) override {
        numbers.push_back(frame.number);
        modes.push_back(frame.vga->mode());
        rgb.emplace_back(frame.rgb, frame.rgb + machine::Vga::kFrameBytes);
    }
    std::vector<std::uint64_t> numbers;
    std::vector<std::uint8_t> modes;
    std::vector<std::vector<std::uint8_t>> rgb;
};

// Glyphs 16 wide at speed 2: a glyph is fetched every 8 passes of the frame loop, from the
// first on (instant intro). "ABC" then a restart: byte 0 comes again in the fourth fetch, in
// pass 24, whose wait completes frame 23 (the first pass waits for retrace 0, which completes
// no frame). Esc right after frame 23 ends the loop in that pass: its band is never shown.
TestImage threeGlyphs() {
    TestImage image;
    image.script({'A', 'B', 'C', 0xE7});
    return image;
}

TEST(ScriptWatch, RestartIsAStepBackOrAFetchOfTheSameByte) {
    struct Case {
        std::uint16_t before, after;
        std::uint8_t pixelCount;
        std::uint16_t speed;
        bool restarted;
    } cases[] = {
        {0xFFFF, 0, 2, 2, false},  // the first fetch
        {0, 0xFFFF, 0, 2, false},  // (not a position a frame ends with)
        {5, 6, 2, 2, false},       // on through the script
        {5, 5, 8, 2, false},       // no fetch in this frame
        {3, 0, 2, 2, true},        // back to the start
        {3, 2, 6, 2, true},        // back, then commands and a glyph further on
        {0, 0, 2, 2, true},        // a one-glyph script fetches byte 0 again
        {0, 0, 0, 0, true},        // speed 0 fetches every frame
    };
    for (const auto& c : cases) {
        ScriptWatch watch;
        watch.position = c.before;
        EXPECT_EQ(watch.restarted(c.after, c.pixelCount, c.speed), c.restarted)
            << c.before << " -> " << c.after << " count " << int(c.pixelCount) << " speed " << c.speed;
    }
}

TEST(Plan, EscAfterTheFrameInWhichTheScriptRestartsThenTwoSecondsOfEndScreen) {
    const auto image = threeGlyphs();
    for (const std::uint32_t passes : {1u, 2u, 3u}) {
        ContentOptions options;
        options.passes = passes;
        const Plan plan = planRecording(bytesOf(image), options);
        ASSERT_TRUE(plan.escAfter.has_value());
        EXPECT_EQ(*plan.escAfter, 24u * passes - 1) << passes;
        EXPECT_EQ(plan.restarts, passes);
        EXPECT_TRUE(plan.exits);
        EXPECT_EQ(plan.showFrames, 24u * passes);  // outro none: the exit follows the last frame
        EXPECT_EQ(plan.holdFrames, framesFor(2.0));
        EXPECT_TRUE(plan.notes.empty());
    }
    EXPECT_EQ(framesFor(2.0), 140u);
}

TEST(Plan, OptionsChooseTheContent) {
    const auto image = threeGlyphs();
    {  // Keys of the user's own: no automatic Esc, no end screen unless asked for.
        ContentOptions o;
        o.keys = "esc@5";
        const Plan plan = planRecording(bytesOf(image), o);
        EXPECT_FALSE(plan.escAfter);
        EXPECT_EQ(plan.total(), 6u);
        o.holdSeconds = 1.0;
        EXPECT_EQ(planRecording(bytesOf(image), o).total(), 6u + 70u);
    }
    {  // A frame count alone: that many frames of the show.
        ContentOptions o;
        o.frames = 100;
        const Plan plan = planRecording(bytesOf(image), o);
        EXPECT_FALSE(plan.escAfter);
        EXPECT_FALSE(plan.exits);
        EXPECT_EQ(plan.total(), 100u);
    }
    {  // With --passes, a frame count cuts the whole recording short, end screen included.
        ContentOptions o;
        o.passes = 1;
        o.frames = 40;
        const Plan plan = planRecording(bytesOf(image), o);
        EXPECT_EQ(plan.escAfter, 23u);
        EXPECT_EQ(plan.total(), 40u);
    }
    {  // Keys that never end the show, and no frame count: refused before anything is written.
        ContentOptions o;
        o.keys = "space@3";
        EXPECT_THROW(planRecording(bytesOf(image), o), InputError);
    }
}

TEST(Plan, AScriptThatDoesNotRestartInTimeGetsItsEscAtTheCap) {
    // The widest glyphs at speed 1 take 254 frames each: 4000 bytes would take hours.
    TestImage image;
    image.glyphs(255, 1).speed(1);
    std::string text(4000, 'A');
    image.script(text);
    const Plan plan = planRecording(bytesOf(image), ContentOptions{});
    ASSERT_TRUE(plan.escAfter);
    EXPECT_EQ(*plan.escAfter + 1, framesFor(kMaxShowSeconds));
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find("did not restart"), std::string::npos);
    EXPECT_TRUE(plan.exits);
}

TEST(RunPlan, TheEndScreenFollowsTheShowAsTextModeFrames) {
    auto image = threeGlyphs();
    auto view = image.view();
    const std::string text = "BYE";
    for (std::size_t i = 0; i < text.size(); ++i) {
        view.bytes()[field::kEndScreen + 2 * i] = static_cast<std::uint8_t>(text[i]);
        view.bytes()[field::kEndScreen + 2 * i + 1] = 0x8E;  // blinking yellow on black
    }
    view.setWord(field::kEndScreenLength, 6);
    ContentOptions options;
    options.holdSeconds = 0.5;
    const Plan plan = planRecording(bytesOf(image), options);
    Keep keep;
    EXPECT_EQ(runPlan(bytesOf(image), plan, keep, nullptr), plan.total());
    ASSERT_EQ(keep.rgb.size(), plan.total());
    for (std::size_t i = 0; i < keep.numbers.size(); ++i) EXPECT_EQ(keep.numbers[i], i);
    EXPECT_EQ(keep.modes[plan.showFrames - 1], machine::Vga::kModeGraphics);

    std::array<std::uint8_t, 4000> screen{};
    for (std::size_t i = 0; i < 4000; i += 2) screen[i] = 0x20, screen[i + 1] = 0x07;
    for (std::size_t i = 0; i < 6; ++i) screen[i] = view.bytes()[field::kEndScreen + i];
    EndScreen expected(screen);
    for (std::uint64_t n = plan.showFrames; n < plan.total(); ++n) {
        EXPECT_EQ(keep.modes[n], machine::Vga::kModeText);
        const std::uint8_t* want = expected.render(n);
        EXPECT_TRUE(std::equal(keep.rgb[n].begin(), keep.rgb[n].end(), want)) << "frame " << n;
    }
    // The blinking cells change with the frame count: shown for 16 frames, hidden for 16.
    const auto first = plan.showFrames;
    const auto phase = [&](std::uint64_t n) { return (n / 16) % 2; };
    std::uint64_t other = first + 1;
    while (phase(other) == phase(first)) ++other;
    EXPECT_NE(keep.rgb[first], keep.rgb[other]);
}

}  // namespace
}  // namespace retrace::host::record
