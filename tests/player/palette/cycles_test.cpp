// Colour cycles and palette copies as the DAC shows them, frame by frame. With the usual
// glyphs (16 wide, speed 2) the script is fetched in frames 0, 8, 16, ...; a copy or a
// drop-restore read in pass p reaches the DAC before that pass's wait, so it shows in frame
// p - 1, while rotations show in the frame of their own pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "player/palette/cycles.hpp"
#include "player/show.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

using Colour = std::array<std::uint8_t, 3>;
using Palette = std::vector<Colour>;

constexpr std::uint8_t FA = 0xFA, FB = 0xFB, FC = 0xFC, FD = 0xFD;

// The script, then enough text for every test's frames, then a restart.
TestImage withScript(std::vector<std::uint8_t> bytes) {
    TestImage t;
    t.gradientPicture();
    bytes.insert(bytes.end(), 100, 'A');
    bytes.push_back(0xE7);
    std::ranges::copy(bytes, t.view().scrollScript().begin());
    return t;
}

Palette picturePalette(TestImage& t) {
    Palette p(256);
    const auto bytes = t.view().picturePalette();
    for (std::size_t n = 0; n < 256; ++n) p[n] = {bytes[3 * n], bytes[3 * n + 1], bytes[3 * n + 2]};
    return p;
}

Palette dacOf(const FrameState& f) {
    Palette p(256);
    for (std::size_t n = 0; n < 256; ++n) p[n] = f.colour(static_cast<std::uint8_t>(n));
    return p;
}

// Colours first..end-1 each take the colour above them; the lowest wraps to the top.
void rotate(Palette& p, int first, int end, int times = 1) {
    for (int t = 0; t < times; ++t) {
        const Colour low = p[std::size_t(first)];
        for (int k = first; k < end - 1; ++k) p[std::size_t(k)] = p[std::size_t(k + 1)];
        p[std::size_t(end - 1)] = low;
    }
}

void expectDac(const ShowRun& run, std::size_t frame, const Palette& want) {
    ASSERT_LT(frame, run.frames.size());
    const Palette got = dacOf(run.frames[frame]);
    for (std::size_t n = 0; n < 256; ++n) ASSERT_EQ(got[n], want[n]) << "frame " << frame << " colour " << n;
}

// ---- Rotation timing ---------------------------------------------------------------------

struct CycleCase {
    int first, end, delay;
};
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.first << ".." << c.end << " delay " << c.delay; }

class CycleTiming : public ::testing::TestWithParam<CycleCase> {};

// A new cycle rotates in the frame it is read, then once every delay + 1 frames; nothing
// outside its range changes.
TEST_P(CycleTiming, RotatesFromTheFrameItIsReadEveryDelayPlusOneFrames) {
    const CycleCase c = GetParam();
    TestImage t = withScript({FA, std::uint8_t(c.first), std::uint8_t(c.end), std::uint8_t(c.delay)});
    const auto run = runShow(t, {}, 40);
    const Palette picture = picturePalette(t);
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        Palette want = picture;
        rotate(want, c.first, c.end, int(k) / (c.delay + 1) + 1);
        expectDac(run, k, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Cycles, CycleTiming,
                         ::testing::Values(CycleCase{10, 14, 0}, CycleCase{10, 14, 2}, CycleCase{0, 255, 0},
                                           CycleCase{50, 51, 0}, CycleCase{100, 107, 255}),
                         [](const auto& tp) {
                             return "colours" + std::to_string(tp.param.first) + "to" + std::to_string(tp.param.end) +
                                    "delay" + std::to_string(tp.param.delay);
                         });

// The example by hand: colours 10..13 after the first frame show old 11, 12, 13, 10, and
// after four frames the range is back where it began.
TEST(Cycles, TenToFourteenByHand) {
    TestImage t = withScript({FA, 10, 14, 0});
    const auto run = runShow(t, {}, 4);
    const Palette p = picturePalette(t);
    EXPECT_EQ(run.frames[0].colour(10), p[11]);
    EXPECT_EQ(run.frames[0].colour(11), p[12]);
    EXPECT_EQ(run.frames[0].colour(12), p[13]);
    EXPECT_EQ(run.frames[0].colour(13), p[10]);
    for (int n = 10; n < 14; ++n) EXPECT_EQ(run.frames[3].colour(static_cast<std::uint8_t>(n)), p[std::size_t(n)]);
}

// Overlapping cycles rotate in slot order, the older first, so the overlap moves twice.
TEST(Cycles, OverlappingCyclesRotateInSlotOrder) {
    TestImage t = withScript({FA, 10, 14, 0, FA, 12, 16, 0});
    const auto run = runShow(t, {}, 12);
    const Palette p = picturePalette(t);
    // By hand for frame 0: older 10..13 first, then 12..15.
    const std::array<int, 6> frame0{11, 12, 10, 14, 15, 13};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.frames[0].colour(static_cast<std::uint8_t>(10 + i)), p[std::size_t(frame0[std::size_t(i)])]) << 10 + i;
    Palette want = p;
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        rotate(want, 10, 14);
        rotate(want, 12, 16);
        expectDac(run, k, want);
    }
}

// ---- Drops and copies --------------------------------------------------------------------

// A copy into a cycling range replaces its colours and the cycle rotates the new ones; the
// drop-restore then puts back the picture's colours of the cycle's own range.
TEST(Cycles, CopyIntoACyclingRangeThenDropRestore) {
    TestImage t = withScript({FA, 10, 14, 0, 'A', FD, 40, 44, 10, 'A', FB});
    const auto run = runShow(t, {}, 24);
    const Palette p = picturePalette(t);
    Palette want = p;
    for (std::size_t k = 0; k < 7; ++k) {
        rotate(want, 10, 14);
        expectDac(run, k, want);
    }
    // Pass 8 copies before its wait: frame 7 shows the copied colours, not yet rotated.
    for (int i = 0; i < 4; ++i) want[std::size_t(10 + i)] = p[std::size_t(40 + i)];
    expectDac(run, 7, want);
    for (std::size_t k = 8; k < 15; ++k) {
        rotate(want, 10, 14);
        expectDac(run, k, want);
    }
    // Pass 16 restores before its wait: frame 15 on shows the picture's colours 10..13.
    for (std::size_t k = 15; k < run.frames.size(); ++k) expectDac(run, k, p);
}

// A copy always takes the picture's colours, never the rotated working ones.
TEST(Cycles, CopySourceIsThePicturePalette) {
    TestImage t = withScript({FA, 10, 15, 0, 'A', FD, 10, 15, 30});
    const auto run = runShow(t, {}, 10);
    const Palette p = picturePalette(t);
    Palette want = p;
    rotate(want, 10, 15, 8);  // passes 0..7
    for (int i = 0; i < 5; ++i) want[std::size_t(30 + i)] = p[std::size_t(10 + i)];
    expectDac(run, 7, want);
}

// Drops take the newest cycle: after A then B, dropCycle freezes B and A goes on; the next
// drop-restore then restores A and leaves B as it froze.
TEST(Cycles, DropsTakeTheNewestCycleFirst) {
    TestImage t = withScript({FA, 10, 14, 0, FA, 20, 25, 0, 'A', FC, 'A', FB});
    const auto run = runShow(t, {}, 24);
    const Palette p = picturePalette(t);
    Palette want = p;
    for (std::size_t k = 0; k < 8; ++k) {
        rotate(want, 10, 14);
        rotate(want, 20, 25);
        expectDac(run, k, want);
    }
    for (std::size_t k = 8; k < 15; ++k) {
        rotate(want, 10, 14);
        expectDac(run, k, want);
    }
    for (int i = 10; i < 14; ++i) want[std::size_t(i)] = p[std::size_t(i)];
    for (std::size_t k = 15; k < run.frames.size(); ++k) expectDac(run, k, want);
    EXPECT_NE(want[20], p[20]);  // B stays frozen at its eighth rotation
}

// Copies land in the working palette and on the DAC at once; colour 255 may be a
// destination. Beyond the rules: a copy is cut at colour 255, an empty or reversed source
// copies nothing.
TEST(Cycles, PaletteCopies) {
    struct Case {
        int srcFirst, srcEnd, destFirst;
        int colours;  // what actually lands
    };
    for (const Case c : {Case{5, 6, 255, 1}, Case{0, 255, 1, 255}, Case{100, 140, 3, 40}, Case{5, 8, 254, 2},
                         Case{0, 255, 2, 254}, Case{10, 10, 0, 0}, Case{12, 10, 0, 0}}) {
        TestImage t = withScript({FD, std::uint8_t(c.srcFirst), std::uint8_t(c.srcEnd), std::uint8_t(c.destFirst),
                                  'A', FA, std::uint8_t(c.destFirst), 255, 255});
        const auto run = runShow(t, {}, 9);
        const Palette p = picturePalette(t);
        Palette want = p;
        for (int i = 0; i < c.colours; ++i) want[std::size_t(c.destFirst + i)] = p[std::size_t(c.srcFirst + i)];
        SCOPED_TRACE(std::to_string(c.srcFirst) + ".." + std::to_string(c.srcEnd) + " to " + std::to_string(c.destFirst));
        expectDac(run, 0, want);
        // A cycle from the destination on (one colour short of the top) shows that the working
        // palette holds the copy too.
        if (c.destFirst < 255) rotate(want, c.destFirst, 255);
        expectDac(run, 8, want);
    }
}

// ---- Scripts beyond the rules ------------------------------------------------------------

// A 21st cycle is skipped: its range never moves, and the next drop takes the 20th.
TEST(CyclesBadContent, TwentyFirstCycleIsSkipped) {
    std::vector<std::uint8_t> script;
    for (int i = 0; i < 20; ++i) script.insert(script.end(), {FA, std::uint8_t(20 + 2 * i), std::uint8_t(22 + 2 * i), 0});
    script.insert(script.end(), {FA, 100, 104, 0, 'A', FC});
    TestImage t = withScript(script);
    const auto run = runShow(t, {}, 16);
    const Palette p = picturePalette(t);
    Palette want = p;
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        for (int i = 0; i < 20; ++i) {
            if (i < 19 || k < 8) rotate(want, 20 + 2 * i, 22 + 2 * i);
        }
        expectDac(run, k, want);
    }
}

// Drops with no cycle active do nothing, and later cycles work as usual; cycles over an
// empty or reversed range are skipped, so the next drop finds the valid one.
TEST(CyclesBadContent, DropsWithoutCyclesAndEmptyRangesAreSkipped) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> script;  // adds the cycle 10..15 in pass 0 and drops it in pass 8
    };
    const Case cases[] = {
        {"drops first", {FC, FB, FC, FA, 10, 15, 0, 'A', FC}},
        {"empty and reversed cycles", {FA, 10, 15, 0, FA, 15, 10, 0, FA, 12, 12, 0, FA, 255, 0, 0, 'A', FC}},
    };
    for (const auto& c : cases) {
        TestImage t = withScript(c.script);
        const auto run = runShow(t, {}, 14);
        const Palette p = picturePalette(t);
        Palette want = p;
        for (std::size_t k = 0; k < run.frames.size(); ++k) {
            if (k < 8) rotate(want, 10, 15);
            SCOPED_TRACE(c.name);
            expectDac(run, k, want);
        }
    }
}

// Cycle slots and a cycleTop that the image itself holds, not made by the script: a top
// beyond the 20 slots counts as no cycle, and slots whose ranges lie outside the palette are
// neither rotated nor sent to the DAC; no byte outside the working palette changes.
TEST(CyclesBadContent, StrayTableValuesStayInsideThePalette) {
    TestImage t;
    t.gradientPicture();
    auto image = t.view();
    std::ranges::copy(image.picturePalette(), image.workingPalette().begin());
    namespace f = field;
    struct Slot {
        std::uint16_t first, startByte, endByte, byteCount, delay;
    };
    const Slot slots[] = {{250, 750, 780, 30, 0}, {0, 0, 0xFFFF, 0xFFFF, 0}, {10, 30, 42, 0xFFF0, 0}, {1, 3, 9, 6, 0}};
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        image.setCycleField(f::kFirstColour, i, slots[i].first);
        image.setCycleField(f::kStartByte, i, slots[i].startByte);
        image.setCycleField(f::kEndByte, i, slots[i].endByte);
        image.setCycleField(f::kByteCount, i, slots[i].byteCount);
        image.setCycleField(f::kDelay, i, slots[i].delay);
        image.setCycleField(f::kCountdown, i, 0);
    }
    machine::Machine pc;
    player::loadProgram(pc, t.span());
    auto* bytes = pc.memory({player::kImageSegment, 0}, player::content::kImageSize);
    player::Show show{pc, ContentImage(std::span<std::uint8_t, player::content::kImageSize>(bytes, player::content::kImageSize)),
                      std::span<std::uint8_t, 0x10000>(pc.memory({0xA000, 0}, 0x10000), 0x10000)};
    const std::vector<std::uint8_t> before(bytes, bytes + player::content::kImageSize);
    auto changedOutsideThePalette = [&] {
        for (std::size_t i = 0; i < player::content::kImageSize; ++i) {
            const bool inPalette = i >= f::kWorkingPalette && i < f::kWorkingPalette + 768;
            const bool inTable = i == f::kCycleTop || i == f::kCycleTop + 1 || (i >= f::kCountdown && i < f::kCountdown + 40);
            if (!inPalette && !inTable && bytes[i] != before[i]) return true;
        }
        return false;
    };

    show.image.setCycleTop(25);  // beyond the slots: nothing active
    player::palette::cycleStep(show);
    player::palette::uploadCycles(show);
    player::palette::dropCycle(show);
    EXPECT_EQ(show.image.cycleTop(), 25);
    EXPECT_TRUE(std::ranges::equal(show.image.workingPalette(), show.image.picturePalette()));

    show.image.setCycleTop(3);
    for (int frame = 0; frame < 3; ++frame) {
        player::palette::cycleStep(show);
        player::palette::uploadCycles(show);
    }
    // Only the sound slot 3 (colours 1..2) rotated: 3 times over 2 colours.
    auto wp = show.image.workingPalette();
    auto pp = show.image.picturePalette();
    EXPECT_TRUE(std::equal(wp.begin() + 3, wp.begin() + 6, pp.begin() + 6));
    EXPECT_TRUE(std::equal(wp.begin() + 6, wp.begin() + 9, pp.begin() + 3));
    EXPECT_TRUE(std::equal(wp.begin() + 9, wp.end(), pp.begin() + 9));
    EXPECT_FALSE(changedOutsideThePalette());
    for (int i = 0; i < 4; ++i) player::palette::dropCycleRestore(show);
    EXPECT_EQ(show.image.cycleTop(), player::content::kNoCycle);
    EXPECT_TRUE(std::ranges::equal(show.image.workingPalette(), show.image.picturePalette()));
    EXPECT_FALSE(changedOutsideThePalette());
}

// Every active range goes to the DAC in every frame, even one that cannot change.
TEST(Cycles, UploadWritesEveryActiveRangeEvenOneColour) {
    TestImage t;
    t.gradientPicture();
    std::ranges::copy(t.view().picturePalette(), t.view().workingPalette().begin());
    machine::Machine pc;
    player::loadProgram(pc, t.span());
    auto* bytes = pc.memory({player::kImageSegment, 0}, player::content::kImageSize);
    player::Show show{pc, ContentImage(std::span<std::uint8_t, player::content::kImageSize>(bytes, player::content::kImageSize)),
                      std::span<std::uint8_t, 0x10000>(pc.memory({0xA000, 0}, 0x10000), 0x10000)};
    player::palette::addCycle(show, 50, 51, 0);
    player::palette::addCycle(show, 60, 62, 7);
    pc.out(0x3C8, 50);
    for (int i = 0; i < 3; ++i) pc.out(0x3C9, 1);
    pc.out(0x3C8, 60);
    for (int i = 0; i < 6; ++i) pc.out(0x3C9, 2);
    player::palette::cycleStep(show);
    player::palette::cycleStep(show);  // the second cycle waits
    player::palette::uploadCycles(show);
    const auto& dac = pc.vga().dac();
    const auto pp = show.image.picturePalette();
    EXPECT_TRUE(std::equal(dac.begin() + 150, dac.begin() + 153, pp.begin() + 150));
    EXPECT_TRUE(std::equal(dac.begin() + 180, dac.begin() + 183, pp.begin() + 183));
    EXPECT_TRUE(std::equal(dac.begin() + 183, dac.begin() + 186, pp.begin() + 180));
}

}  // namespace
}  // namespace retrace::test
