#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "../transitions/rig.hpp"
#include "machine/palettes.hpp"
#include "player/palette/fades.hpp"

namespace retrace::test {
namespace {

using player::palette::FadeUse;
using player::palette::fadeInPicture;
using player::palette::fadeToBlack;

machine::DacPalette lowered(const machine::DacPalette& from, int steps) {
    machine::DacPalette p{};
    std::ranges::transform(from, p.begin(), [steps](std::uint8_t v) { return static_cast<std::uint8_t>(std::max(v - steps, 0)); });
    return p;
}

machine::DacPalette raised(std::span<const std::uint8_t, 768> target, int steps) {
    machine::DacPalette p{};
    std::ranges::transform(target, p.begin(), [steps](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(v & 63, steps)); });
    return p;
}

TEST(FadeToBlack, EveryComponentFallsOneUnitPerRetraceForSixtyFourSteps) {
    TestImage image;
    Rig rig(image);
    rig.enterGraphics();
    // Every value 0..63 in every component position, over all 256 entries.
    for (int i = 0; i < 256; ++i) {
        rig.pc().vga().setDacRegister(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((3 * i) % 64),
                                      static_cast<std::uint8_t>((3 * i + 1) % 64), static_cast<std::uint8_t>((3 * i + 2) % 64));
    }
    const machine::DacPalette start = rig.vga().dac();
    ASSERT_EQ(rig.retracesOf([](auto& show) { fadeToBlack(show, FadeUse::Outro); }), 64u);
    ASSERT_EQ(rig.frames().size(), 64u);
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(rig.frames()[std::size_t(k)].dac, lowered(start, k + 1)) << "step " << k + 1;
    }
    EXPECT_EQ(rig.vga().dac(), machine::DacPalette{});
}

TEST(FadeToBlack, OutroAfterStartFadeStillTakesSixtyFourSteps) {
    TestImage image;
    Rig rig(image);
    EXPECT_EQ(rig.retracesOf([](auto& show) { fadeToBlack(show, FadeUse::Start); }), 64u);
    EXPECT_EQ(rig.image().fadeOutSteps(), 0);
    rig.enterGraphics();
    EXPECT_EQ(rig.retracesOf([](auto& show) { fadeToBlack(show, FadeUse::Outro); }), 64u);
    // The first outro step starts from the graphics palette, not from the faded one.
    EXPECT_EQ(rig.frames().front().dac, lowered(machine::defaultGraphicsPalette(), 1));
}

// The step counters are working fields of the image with a stored start value of 64. The
// start fade and the fade-in run on what is stored; the outro fade sets its own 64. A stored
// 0 counts down through 255: 256 steps, never more.
struct StoredCounterCase {
    std::uint8_t stored;
    std::uint64_t startSteps;
};

void PrintTo(const StoredCounterCase& c, std::ostream* os) { *os << "stored " << int(c.stored); }

class StoredCounter : public testing::TestWithParam<StoredCounterCase> {};

TEST_P(StoredCounter, BoundsTheStartFadeAndTheFadeInButNotTheOutroFade) {
    const auto [stored, steps] = GetParam();
    TestImage image;
    image.view().setFadeOutSteps(stored);
    image.view().setFadeInSteps(stored);
    Rig rig(image);
    EXPECT_EQ(rig.retracesOf([](auto& show) { fadeToBlack(show, FadeUse::Start); }), steps);
    rig.enterGraphics();
    EXPECT_EQ(rig.retracesOf([](auto& show) { fadeInPicture(show); }), steps);
    EXPECT_EQ(rig.retracesOf([](auto& show) { fadeToBlack(show, FadeUse::Outro); }), 64u);
}

INSTANTIATE_TEST_SUITE_P(Counters, StoredCounter,
                         testing::Values(StoredCounterCase{64, 64}, StoredCounterCase{1, 1},
                                         StoredCounterCase{0, 256}, StoredCounterCase{255, 255}));

struct FadeInCase {
    const char* name;
    std::uint8_t (*value)(std::size_t byteIndex);
};

void PrintTo(const FadeInCase& c, std::ostream* os) { *os << c.name; }

class FadeIn : public testing::TestWithParam<FadeInCase> {};

TEST_P(FadeIn, ClimbsOneUnitPerStepToWhatTheInstantIntroShows) {
    TestImage image;
    nonZeroPicture(image);
    for (std::size_t i = 0; i < 768; ++i) image.view().picturePalette()[i] = GetParam().value(i);
    Rig rig(image);
    rig.enterGraphics();
    ASSERT_EQ(rig.retracesOf([](auto& show) { fadeInPicture(show); }), 64u);
    ASSERT_EQ(rig.frames().size(), 64u);
    const auto palette = rig.image().picturePalette();
    const auto picture = rig.image().picture();
    for (std::size_t k = 0; k < 64; ++k) {
        const auto& frame = rig.frames()[k];
        ASSERT_EQ(frame.dac, raised(palette, int(k) + 1)) << "step " << k + 1;
        ASSERT_TRUE(std::ranges::equal(picture, std::span(frame.videoMemory).first(64000))) << "step " << k + 1;
    }
    // The end state equals the instant intro's palette load.
    const machine::DacPalette faded = rig.vga().dac();
    player::display::loadPicturePalette(rig.show());
    EXPECT_EQ(faded, rig.vga().dac());
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, FadeIn,
    testing::Values(FadeInCase{"AllZero", [](std::size_t) -> std::uint8_t { return 0; }},
                    FadeInCase{"EveryValue", [](std::size_t i) { return static_cast<std::uint8_t>(i % 64); }},
                    FadeInCase{"AllSixtyThree", [](std::size_t) -> std::uint8_t { return 63; }},
                    // Bytes above 63: the DAC keeps the low six bits, and so does the fade.
                    FadeInCase{"AboveSixtyThree", [](std::size_t i) { return static_cast<std::uint8_t>(64 + i % 192); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A fade whose first step comes before retrace 0 shows 63 steps; the outro fade shows 64.
TEST(FadeFrames, StartFadeFadeInAndOutroFadeInAWholeRun) {
    TestImage image;
    image.gradientPicture().effects(2, 2, 2);
    const auto run = runShow(image, "esc@200");
    ASSERT_EQ(run.frames.size(), 201u + 64u);
    const auto palette = image.view().picturePalette();
    for (std::size_t j = 0; j < 63; ++j) {
        const auto& f = run.frames[j];
        ASSERT_EQ(f.mode, 0x03) << "frame " << j;
        ASSERT_EQ(f.dac, lowered(machine::defaultTextPalette(), int(j) + 2)) << "frame " << j;
    }
    for (std::size_t j = 63; j < 127; ++j) {
        const auto& f = run.frames[j];
        ASSERT_EQ(f.mode, 0x13) << "frame " << j;
        ASSERT_EQ(f.dac, raised(palette, int(j) - 62)) << "frame " << j;
    }
    const auto& last = run.frames[200];
    for (std::size_t k = 0; k < 64; ++k) {
        ASSERT_EQ(run.frames[201 + k].dac, lowered(last.dac, int(k) + 1)) << "outro step " << k + 1;
    }
}

// What the viewer sees of the fade-in, the show and the outro fade: every frame shows the
// picture (and band) in the colours its DAC held when it was completed, not those of an
// earlier step.
TEST(FadeFrames, EveryFrameShowsTheScreenInTheColoursOfItsStep) {
    TestImage image;
    image.gradientPicture().effects(1, 2, 2);
    const auto run = runShow(image, "esc@70", {}, ScanOut::Keep);
    ASSERT_EQ(run.frames.size(), 71u + 64u);
    for (const auto& f : run.frames) ASSERT_TRUE(showsLines(f, wholeScreenLines()));
}

TEST(FadeFrames, OutroFadesTheColoursInTheDacNotThePicturePalette) {
    TestImage image;
    image.gradientPicture().effects(1, 0, 2);  // no intro: the DAC keeps the mode's palette
    const auto run = runShow(image, "esc@5");
    ASSERT_EQ(run.frames.size(), 6u + 64u);
    EXPECT_EQ(run.frames[5].dac, machine::defaultGraphicsPalette());
    EXPECT_EQ(run.frames[6].dac, lowered(machine::defaultGraphicsPalette(), 1));
    EXPECT_EQ(run.frames.back().dac, machine::DacPalette{});
}

}  // namespace
}  // namespace retrace::test
