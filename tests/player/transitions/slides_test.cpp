#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "player/transitions/slides.hpp"
#include "rig.hpp"

namespace retrace::test {
namespace {

namespace tr = player::transitions;

constexpr std::uint16_t kNoSplit = 0x3FF;
constexpr std::uint16_t kBlankStart = 0x7FFF;

struct SlideCase {
    std::uint16_t speed;
    std::vector<unsigned> values;  // the split line values in the order programmed
};

void PrintTo(const SlideCase& c, std::ostream* os) { *os << "speed " << c.speed; }

std::vector<unsigned> steps(unsigned first, int by, unsigned last) {
    std::vector<unsigned> v;
    for (long x = first;; x += by) {
        v.push_back(unsigned(x));
        if (unsigned(x) == last) return v;
    }
}

class SlideIn : public testing::TestWithParam<SlideCase> {};

// Frames: the two waits before the slide show the screen as it was (blank, start 0), then
// frame 2 + k shows split value k; the last value (0) is programmed after the last wait.
TEST_P(SlideIn, ProgramsEverySplitValueOnePerRetrace) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    image.view().setWord(field::kIntroSlideSpeed, c.speed);
    Rig rig(image);
    rig.enterGraphics();
    ASSERT_EQ(rig.retracesOf([](auto& show) { tr::slideIn(show); }), c.values.size() + 2);
    const auto& frames = rig.frames();
    ASSERT_EQ(frames.size(), c.values.size() + 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].startAddress, 0) << "frame " << i;
        EXPECT_EQ(frames[i].lineCompare, kNoSplit) << "frame " << i;
        EXPECT_TRUE(std::all_of(frames[i].videoMemory.begin(), frames[i].videoMemory.end(), [](auto v) { return v == 0; }));
    }
    std::vector<unsigned> shown;
    for (std::size_t i = 2; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].startAddress, kBlankStart) << "frame " << i;
        shown.push_back(frames[i].lineCompare);
    }
    std::vector<unsigned> expected{kNoSplit};
    expected.insert(expected.end(), c.values.begin(), c.values.end() - 1);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rig.vga().lineCompare(), 0);
    EXPECT_EQ(rig.vga().startAddress(), kBlankStart);
    EXPECT_EQ(rig.image().splitLine(), 0);
    EXPECT_TRUE(std::ranges::equal(rig.image().picture(), rig.show().graphics.first(64000)));
    EXPECT_TRUE(std::ranges::equal(rig.image().picturePalette(), rig.vga().dac()));
}

std::vector<SlideCase> slideInCases() {
    std::vector<SlideCase> cases;
    for (const unsigned s : {1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 80, 100, 200, 400}) {
        cases.push_back({std::uint16_t(s), steps(400, -int(s), 0)});  // 400 / s + 1 steps
    }
    // Speeds that do not divide 400 end with a last step to 0; 0 and speeds above 400 take
    // the picture in at once.
    cases.push_back({0, {400, 0}});
    cases.push_back({401, {400, 0}});
    cases.push_back({0xFFFF, {400, 0}});
    cases.push_back({399, {400, 1, 0}});
    cases.push_back({256, {400, 144, 0}});
    auto three = steps(400, -3, 1);
    three.push_back(0);
    cases.push_back({3, three});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Speeds, SlideIn, testing::ValuesIn(slideInCases()),
                         [](const auto& p) { return "Speed" + std::to_string(p.param.speed); });

class SlideOut : public testing::TestWithParam<SlideCase> {};

// Frame 0 ends at the first wait, frame 1 at the first split step's wait (start address
// still latched at 0, no split: no blank frame); frame 1 + k shows split value k.
TEST_P(SlideOut, ProgramsEverySplitValueModulo512OnePerRetrace) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    image.view().setWord(field::kOutroSlideSpeed, c.speed);
    Rig rig(image);
    rig.enterGraphics();
    player::display::copyPicture(rig.show());
    ASSERT_EQ(rig.retracesOf([](auto& show) { tr::slideOut(show); }), c.values.size() + 1);
    const auto& frames = rig.frames();
    ASSERT_EQ(frames.size(), c.values.size() + 1);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].startAddress, 0) << "frame " << i;
        EXPECT_EQ(frames[i].lineCompare, kNoSplit) << "frame " << i;
    }
    std::vector<unsigned> shown;
    for (std::size_t i = 2; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].startAddress, kBlankStart) << "frame " << i;
        shown.push_back(frames[i].lineCompare);
    }
    std::vector<unsigned> expected;
    for (std::size_t i = 0; i + 1 < c.values.size(); ++i) expected.push_back(c.values[i] % 512);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rig.vga().lineCompare(), c.values.back() % 512);
    EXPECT_EQ(rig.vga().startAddress(), kBlankStart);
    EXPECT_EQ(rig.image().splitLine(), c.values.back());
    EXPECT_TRUE(std::ranges::equal(rig.image().picture(), rig.show().graphics.first(64000)));
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SlideOut,
    testing::Values(SlideCase{1, steps(1, 1, 402)},      // 402 steps, 403 retraces
                    SlideCase{2, steps(2, 2, 402)},      // 201 steps
                    SlideCase{4, steps(4, 4, 404)},      // the usual start value
                    SlideCase{128, {128, 256, 384, 512}},  // 512 programmed as 0
                    SlideCase{200, {200, 400, 600}},       // 600 programmed as 88
                    SlideCase{401, {401, 802}}, SlideCase{402, {402}}, SlideCase{0x7FFF, {0x7FFF}},
                    // Out of range: 0 is a single step to 402; 8000h and above a single step to s.
                    SlideCase{0, {402}}, SlideCase{0x8000, {0x8000}}, SlideCase{0xFFFF, {0xFFFF}}),
    [](const auto& p) { return "Speed" + std::to_string(p.param.speed); });

// In a whole run, the key after frame 20 ends the show: frame 21 ends at the outro's first
// wait, frame 22 at its first split step's and still shows the show's screen (the blank start
// is latched only then), and frame 22 + k shows split line 8k: no frame shows the blank area
// alone, whether the intro was a slide or not.
struct WholeRunCase {
    std::uint8_t intro;
    std::uint16_t showStart;
    std::uint16_t showLineCompare;
};

void PrintTo(const WholeRunCase& c, std::ostream* os) { *os << "intro " << int(c.intro); }

class SlideOutWholeRun : public testing::TestWithParam<WholeRunCase> {};

TEST_P(SlideOutWholeRun, ShowsNoBlankFrameBeforeTheFirstSplit) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    image.effects(1, c.intro, 4);
    image.view().setWord(field::kIntroSlideSpeed, 100);
    image.view().setWord(field::kOutroSlideSpeed, 8);
    const auto run = runShow(image, "esc@20");
    ASSERT_EQ(run.frames.size(), 21u + 401 / 8 + 2);
    for (const std::size_t i : {21, 22}) {
        EXPECT_EQ(run.frames[i].startAddress, c.showStart) << "frame " << i;
        EXPECT_EQ(run.frames[i].lineCompare, c.showLineCompare) << "frame " << i;
    }
    for (std::size_t i = 23; i < run.frames.size(); ++i) {
        const auto& f = run.frames[i];
        EXPECT_EQ(f.startAddress, kBlankStart) << "frame " << i;
        EXPECT_EQ(f.lineCompare, (i - 22) * 8) << "frame " << i;
        // Only the split line moves: the screen image stays as the show left it.
        EXPECT_EQ(f.videoMemory, run.frames[21].videoMemory) << "frame " << i;
    }
}

// The same run as the viewer sees it, pixel by pixel: frames 21 and 22 show the show's last
// screen, frame 22 + k the screen image 8k scan lines down below colour 0, frame 72 (split line
// 400) colour 0 alone.
TEST_P(SlideOutWholeRun, FramesShowTheScreenImageSinkingBelowColourZero) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    image.effects(1, c.intro, 4);
    image.view().setWord(field::kIntroSlideSpeed, 100);
    image.view().setWord(field::kOutroSlideSpeed, 8);
    const auto run = runShow(image, "esc@20", {}, ScanOut::Keep);
    ASSERT_EQ(run.frames.size(), 21u + 401 / 8 + 2);
    const auto showScreen = c.showStart == kBlankStart ? splitScreenLines(c.showLineCompare) : wholeScreenLines();
    for (const std::size_t i : {21, 22}) EXPECT_TRUE(showsLines(run.frames[i], showScreen));
    for (std::size_t i = 23; i < run.frames.size(); ++i) {
        EXPECT_TRUE(showsLines(run.frames[i], splitScreenLines(unsigned(i - 22) * 8)));
    }
}

INSTANTIATE_TEST_SUITE_P(Intros, SlideOutWholeRun,
                         testing::Values(WholeRunCase{1, 0, kNoSplit}, WholeRunCase{4, kBlankStart, 0}));

}  // namespace
}  // namespace retrace::test
