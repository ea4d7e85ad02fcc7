// The scroll band as the screen shows it, frame by frame. Frame 0 is the first loop pass
// (instant intro, no start fade), so it already shows the band after one scroll step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "player/scroller/band.hpp"
#include "player/show.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

constexpr int kBandRow = 100;  // screen row of band row 0 in most tests
constexpr std::uint16_t kBandOffset = kBandRow * 320;

// Letters 'A'.. stand for glyphs 0.. of width w, side by side in the sheet's top rows.
// Row 0 of glyph k, column c has colour 1 + w*k + c; the other rows take rowColour(y, k, c).
std::uint8_t row0Colour(int w, int k, int c) { return static_cast<std::uint8_t>(1 + w * k + c); }

struct Letters {
    int width;
    int count;
};

TestImage letterImage(Letters l, std::uint16_t height, std::uint16_t speed,
                      std::uint8_t (*rowColour)(int y, int k, int c) = nullptr) {
    TestImage t;
    t.gradientPicture().glyphs(static_cast<std::uint16_t>(l.width), height).speed(speed).bandAt(kBandOffset);
    auto image = t.view();
    for (int k = 0; k < l.count; ++k) {
        image.setWord(field::kGlyphOffsets + 2u * static_cast<unsigned>('A' + k), static_cast<std::uint16_t>(l.width * k));
        for (int c = 0; c < l.width; ++c) {
            image.fontSheet()[std::size_t(l.width * k + c)] = row0Colour(l.width, k, c);
            for (int y = 1; y < height && rowColour != nullptr; ++y)
                image.fontSheet()[std::size_t(320 * y + l.width * k + c)] = rowColour(y, k, c);
        }
    }
    std::string text;
    for (int k = 0; k < l.count; ++k) text.push_back(static_cast<char>('A' + k));
    text.push_back(static_cast<char>(0xE7));
    t.script(text);
    return t;
}

std::vector<std::uint8_t> screenRow(const FrameState& f, int row) {
    return {f.videoMemory.begin() + row * 320, f.videoMemory.begin() + row * 320 + 320};
}

std::vector<std::uint8_t> pictureRow(int row) {
    std::vector<std::uint8_t> r(320);
    for (int x = 0; x < 320; ++x) r[std::size_t(x)] = static_cast<std::uint8_t>(x + row);
    return r;
}

// ---- Character advance -------------------------------------------------------------------

struct AdvanceCase {
    int speed;
    int framesPerGlyph;
    int advance;
    int columnsShown;  // glyph columns 0 .. columnsShown-1 reach the screen
    int gap;           // columns between two glyphs
};
void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << "speed " << c.speed; }

class CharacterAdvance : public ::testing::TestWithParam<AdvanceCase> {};

// Every frame's band row 0 is laid out exactly by the case: glyph k is fetched in frame
// k * framesPerGlyph, its column 0 enters at 320 - speed, and glyphs stand advance pixels apart
// with gap columns between them that carry the (blank) row below.
TEST_P(CharacterAdvance, LaysOutEveryFrameOfTheBand) {
    const AdvanceCase p = GetParam();
    ASSERT_EQ(p.advance, p.speed * p.framesPerGlyph);
    ASSERT_EQ(p.gap, p.advance - p.columnsShown);
    constexpr int kGlyphs = 10;
    const int lastFrame = 340 / p.speed + 2 * p.framesPerGlyph;
    const auto run = runShow(letterImage({25, kGlyphs}, 2, static_cast<std::uint16_t>(p.speed)), {},
                             static_cast<std::uint64_t>(lastFrame + 1));
    ASSERT_EQ(run.frames.size(), std::size_t(lastFrame + 1));
    for (int f = 0; f <= lastFrame; ++f) {
        std::vector<std::uint8_t> expected(320, 0);
        for (int k = 0; k * p.framesPerGlyph <= f; ++k) {
            const int start = 320 - p.speed * (f - k * p.framesPerGlyph + 1);
            for (int c = 0; c < p.columnsShown; ++c) {
                if (start + c >= 0 && start + c < 320) expected[std::size_t(start + c)] = row0Colour(25, k % kGlyphs, c);
            }
        }
        const FrameState& frame = run.frames[std::size_t(f)];
        ASSERT_EQ(screenRow(frame, kBandRow), expected) << "frame " << f;
        ASSERT_EQ(screenRow(frame, kBandRow + 1), std::vector<std::uint8_t>(320, 0)) << "frame " << f;
        ASSERT_EQ(screenRow(frame, kBandRow - 1), pictureRow(kBandRow - 1)) << "frame " << f;
        ASSERT_EQ(screenRow(frame, kBandRow + 2), pictureRow(kBandRow + 2)) << "frame " << f;
    }
}

// Glyph width 25. Speed 2 fetches in frames 0, 12, 24 (the first, 13th and 25th frame).
INSTANTIATE_TEST_SUITE_P(GlyphWidth25, CharacterAdvance,
                         ::testing::Values(AdvanceCase{1, 24, 24, 24, 0}, AdvanceCase{2, 12, 24, 24, 0},
                                           AdvanceCase{3, 8, 24, 24, 0}, AdvanceCase{5, 5, 25, 25, 0},
                                           AdvanceCase{7, 4, 28, 25, 3}, AdvanceCase{13, 2, 26, 25, 1},
                                           AdvanceCase{24, 1, 24, 24, 0}, AdvanceCase{25, 1, 25, 25, 0}),
                         [](const auto& tp) { return "speed" + std::to_string(tp.param.speed); });

TEST(ScrollBand, GlyphWidthOneFetchesEveryFrame) {
    const auto run = runShow(letterImage({1, 10}, 1, 1), {}, 30);
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        for (std::size_t back = 0; back <= f; ++back)
            ASSERT_EQ(run.frames[f].pixel(319 - int(back), kBandRow), row0Colour(1, int((f - back) % 10), 0)) << f;
    }
}

// ---- The gap columns at speed 7 ----------------------------------------------------------

std::uint8_t row1Colour(int, int k, int c) { return static_cast<std::uint8_t>(126 + 25 * k + c); }

TEST(ScrollBand, GapColumnsCarryTheRowBelowAndTheOldTail) {
    constexpr int kSpeed = 7, kGlyphs = 5, kFrame = 120;
    const auto run = runShow(letterImage({25, kGlyphs}, 2, kSpeed, row1Colour), {}, kFrame + 1);
    const FrameState& frame = run.frames[kFrame];
    int checked = 0, nonZero = 0;
    for (int k = 1; k * 4 <= kFrame; ++k) {
        const int start = 320 - kSpeed * (kFrame - k * 4 + 1);  // glyph k; its gap lies just left of it
        for (int g = 1; g <= 3; ++g) {
            const int x = start - g;
            if (x < 0 || x >= 320) continue;
            // Last row: the tail kept columns 18..24 of glyph k-1 and repeats them.
            EXPECT_EQ(frame.pixel(x, kBandRow + 1), row1Colour(1, (k - 1) % kGlyphs, 21 - g)) << "x " << x;
            // Row 0: the pixel that stood at the left edge of row 1 m frames earlier, then left it.
            const int m = (345 - x + 6) / 7;
            const int fromX = x + 7 * m - 345;
            ASSERT_GE(fromX, 0);
            ASSERT_LT(fromX, 7);
            const std::uint8_t below = run.frames[std::size_t(kFrame - m)].pixel(fromX, kBandRow + 1);
            EXPECT_EQ(frame.pixel(x, kBandRow), below) << "x " << x;
            ++checked;
            nonZero += below != 0;
        }
    }
    EXPECT_GE(checked, 30);
    EXPECT_GE(nonZero, 10);
}

// ---- Speed 0 and speed changes -----------------------------------------------------------

// Speed 2: 'A', then F3 F3, 70 filler bytes, F2 F2, 'B'. The band stands still for 70 frames
// (each fetching one filler) and 'B' then follows 'A' at the normal advance of 24.
TEST(ScrollBand, SpeedZeroPausesTheBandWhileEveryFrameFetches) {
    TestImage t = letterImage({25, 3}, 2, 2);
    std::vector<std::uint8_t> script{'A', 0xF3, 0xF3};
    script.insert(script.end(), 70, 'C');
    script.insert(script.end(), {0xF2, 0xF2, 'B', 0xE7});
    std::ranges::copy(script, t.view().scrollScript().begin());
    const auto run = runShow(t, {}, 110);
    // Frames 0..11 move 'A' by 2; the fetch in frame 12 reads the stop, so frames 11..81 agree.
    for (int f = 12; f <= 81; ++f) ASSERT_EQ(screenRow(run.frames[std::size_t(f)], kBandRow), screenRow(run.frames[11], kBandRow)) << f;
    EXPECT_EQ(run.frames[11].pixel(296, kBandRow), row0Colour(25, 0, 0));
    EXPECT_EQ(run.frames[11].pixel(319, kBandRow), row0Colour(25, 0, 23));
    // Frame 82 fetches F2 F2 'B' and moves by 2: 'B' enters, 24 pixels after 'A'.
    const FrameState& resumed = run.frames[82];
    EXPECT_EQ(resumed.pixel(294, kBandRow), row0Colour(25, 0, 0));
    EXPECT_EQ(resumed.pixel(317, kBandRow), row0Colour(25, 0, 23));
    EXPECT_EQ(resumed.pixel(318, kBandRow), row0Colour(25, 1, 0));
    EXPECT_EQ(resumed.pixel(319, kBandRow), row0Colour(25, 1, 1));
    // No filler glyph ever reaches the screen.
    for (const auto& f : run.frames) {
        for (int x = 0; x < 320; ++x) ASSERT_NE(f.pixel(x, kBandRow), row0Colour(25, 2, 0)) << f.number;
    }
}

// A speed command read in a fetch applies to that frame's move, and the glyphs that follow
// keep the advance of the new speed (speed 2 -> 3: still 24 pixels, now every 8 frames).
TEST(ScrollBand, SpeedChangeAppliesToTheMoveOfTheSameFrame) {
    TestImage t = letterImage({25, 3}, 2, 2);
    t.script({'A', 0xF2, 'B', 'C', 0xF3, 0xE7});
    const auto run = runShow(t, {}, 40);
    const FrameState& f12 = run.frames[12];
    EXPECT_EQ(f12.pixel(293, kBandRow), row0Colour(25, 0, 0));  // 'A' moved 3 in frame 12
    EXPECT_EQ(f12.pixel(317, kBandRow), row0Colour(25, 1, 0));
    EXPECT_EQ(f12.pixel(319, kBandRow), row0Colour(25, 1, 2));
    // 'C' is fetched in frame 20, 8 frames later, 24 pixels behind 'B'.
    EXPECT_NE(run.frames[19].pixel(317, kBandRow), row0Colour(25, 2, 0));
    EXPECT_EQ(run.frames[20].pixel(317, kBandRow), row0Colour(25, 2, 0));
    EXPECT_EQ(run.frames[20].pixel(293, kBandRow), row0Colour(25, 1, 0));
    // Frame 28 reads F3 (speed 2 again) before 'A': it moves by 2.
    EXPECT_EQ(run.frames[28].pixel(318, kBandRow), row0Colour(25, 0, 0));
    EXPECT_EQ(run.frames[28].pixel(294, kBandRow), row0Colour(25, 2, 0));
}

// Commands just before a restart run in the fetch that reads byte 0 again: each pass raises
// the speed, and the restart keeps it.
TEST(ScrollBand, CommandsBeforeARestartRunWithTheFetchOfByteZero) {
    TestImage t = letterImage({25, 2}, 2, 2);
    t.script({'A', 'B', 0xF2, 0xE7});
    const auto run = runShow(t, {}, 80);
    struct Fetch {
        int frame, glyph, speed, distance;  // distance: from the glyph before
    };
    const Fetch fetches[] = {{0, 0, 2, 0},   {12, 1, 2, 24}, {24, 0, 3, 24}, {32, 1, 3, 24}, {40, 0, 4, 24},
                             {46, 1, 4, 24}, {52, 0, 5, 24}, {57, 1, 5, 25}, {62, 0, 6, 25}, {66, 1, 6, 24}};
    for (const auto& e : fetches) {
        const FrameState& f = run.frames[std::size_t(e.frame)];
        EXPECT_NE(run.frames[std::size_t(e.frame + 1)].pixel(320 - e.speed, kBandRow), row0Colour(25, e.glyph, 0));
        for (int c = 0; c < e.speed; ++c)
            EXPECT_EQ(f.pixel(320 - e.speed + c, kBandRow), row0Colour(25, e.glyph, c)) << "frame " << e.frame;
        if (e.distance > 0) {
            EXPECT_EQ(f.pixel(320 - e.speed - e.distance, kBandRow), row0Colour(25, 1 - e.glyph, 0)) << "frame " << e.frame;
        }
    }
}

// ---- Where the band lands ----------------------------------------------------------------

// A 24-row band at screen row 177 reaches offset 64,000 and on with its last row: written to
// graphics memory, beyond the visible rows.
TEST(ScrollBand, LastRowsMayLieBeyondTheVisibleScreen) {
    TestImage t = letterImage({25, 1}, 24, 25, [](int y, int, int c) { return static_cast<std::uint8_t>(y * 10 + c); });
    t.bandAt(56'640);
    const auto run = runShow(t, {}, 1);
    const FrameState& f = run.frames[0];
    for (int y = 0; y < 24; ++y) {
        for (int c = 0; c < 25; ++c) {
            const auto want = y == 0 ? row0Colour(25, 0, c) : static_cast<std::uint8_t>(y * 10 + c);
            ASSERT_EQ(f.videoMemory[std::size_t((177 + y) * 320 + 295 + c)], want) << y << "," << c;
        }
    }
    EXPECT_EQ(f.pixel(0, 176), static_cast<std::uint8_t>(176));  // picture above the band
}

// An offset of 320*y + x shows the band x pixels further right; the last x columns of each
// band row land at the left end of the next screen row.
TEST(ScrollBand, OffsetNotOnARowStartShiftsTheBandRight) {
    TestImage t = letterImage({25, 1}, 2, 25, [](int, int, int c) { return static_cast<std::uint8_t>(200 + c); });
    t.bandAt(kBandOffset + 5);
    const auto run = runShow(t, {}, 1);
    const FrameState& f = run.frames[0];
    EXPECT_EQ(f.pixel(4, kBandRow), static_cast<std::uint8_t>(kBandRow + 4));  // picture
    EXPECT_EQ(f.pixel(5, kBandRow), 0);
    for (int c = 0; c < 20; ++c) EXPECT_EQ(f.pixel(300 + c, kBandRow), row0Colour(25, 0, c));
    for (int c = 20; c < 25; ++c) EXPECT_EQ(f.pixel(c - 20, kBandRow + 1), row0Colour(25, 0, c));
    for (int c = 0; c < 20; ++c) EXPECT_EQ(f.pixel(300 + c, kBandRow + 1), 200 + c);
    for (int c = 20; c < 25; ++c) EXPECT_EQ(f.pixel(c - 20, kBandRow + 2), 200 + c);
    EXPECT_EQ(f.pixel(5, kBandRow + 2), static_cast<std::uint8_t>(kBandRow + 2 + 5));  // picture again
}

// ---- Content beyond the limits -----------------------------------------------------------

// A speed as long as the whole band or longer, up to 65,535 (speed 0 lowered once), moves
// nothing: the band stands still and every frame fetches a glyph nobody sees.
TEST(ScrollBandBadContent, SpeedBeyondTheBandLeavesItStill) {
    struct Case {
        std::uint16_t speed;
        std::vector<std::uint8_t> script;
    };
    const Case cases[] = {{690, {'A', 'B', 0xE7}}, {1000, {'A', 'B', 0xE7}}, {0, {0xF3, 'A', 'B', 0xE7}}};
    for (const auto& c : cases) {
        TestImage t = letterImage({25, 2}, 2, c.speed);  // band length 2 * 345 = 690
        std::ranges::copy(c.script, t.view().scrollScript().begin());
        const auto run = runShow(t, {}, 20);
        ASSERT_EQ(run.frames.size(), 20u);
        for (const auto& f : run.frames) {
            ASSERT_EQ(screenRow(f, kBandRow), std::vector<std::uint8_t>(320, 0)) << c.speed << " " << f.number;
            ASSERT_EQ(screenRow(f, kBandRow + 1), std::vector<std::uint8_t>(320, 0)) << c.speed << " " << f.number;
        }
    }
}

// Glyph width 0 draws nothing; a glyph height beyond the band buffer keeps the rows that fit
// (53 at width 25); a width that leaves no row shows no band at all.
TEST(ScrollBandBadContent, GlyphSizesBeyondTheBandBuffer) {
    struct Case {
        std::uint16_t width, height;
        int bandRows;
    };
    for (const Case c : {Case{0, 10, 10}, Case{25, 60, 53}, Case{25, 65535, 53}, Case{65535, 2, 0}, Case{18181, 3, 0}}) {
        TestImage t = letterImage({25, 2}, 1, 3);
        t.glyphs(c.width, c.height).bandAt(0);
        const auto run = runShow(t, {}, 30);
        ASSERT_EQ(run.frames.size(), 30u);
        const FrameState& f = run.frames.back();
        for (int row = 0; row < 100; ++row) {
            std::vector<std::uint8_t> want = row < c.bandRows ? std::vector<std::uint8_t>(320, 0) : pictureRow(row);
            // Width 25: 'A' entered in frame 0 and has moved 30 * 3 pixels.
            if (row == 0 && c.width == 25) {
                for (int x = 230; x < 320; ++x) want[std::size_t(x)] = row0Colour(25, ((x - 230) / 24) % 2, (x - 230) % 24);
            }
            ASSERT_EQ(screenRow(f, row), want) << c.width << "x" << c.height << " row " << row;
        }
    }
}

// Glyph pixels beyond the font sheet are colour 0; those inside it are drawn as usual.
TEST(ScrollBandBadContent, GlyphPartlyOrWhollyOutsideTheFontSheet) {
    struct Case {
        std::uint16_t offset;
        int insideRow0;  // columns of row 0 that lie in the sheet
    };
    for (const Case c : {Case{63'990, 10}, Case{63'680, 25}, Case{64'000, 0}, Case{65'535, 0}}) {
        TestImage t = letterImage({25, 1}, 2, 25);
        auto image = t.view();
        for (int i = 0; i < 320; ++i) image.fontSheet()[std::size_t(63'680 + i)] = static_cast<std::uint8_t>(100 + i % 100);
        image.setWord(field::kGlyphOffsets + 2u * 'A', c.offset);
        const auto run = runShow(t, {}, 1);
        const FrameState& f = run.frames[0];
        for (int col = 0; col < 25; ++col) {
            const std::uint8_t want0 = col < c.insideRow0 ? image.fontSheet()[std::size_t(c.offset + col)] : 0;
            EXPECT_EQ(f.pixel(295 + col, kBandRow), want0) << c.offset << " column " << col;
            EXPECT_EQ(f.pixel(295 + col, kBandRow + 1), 0) << c.offset << " column " << col;  // row 1 is past the sheet
        }
    }
}

// Band rows that reach past the 64 KiB of graphics memory are cut there.
TEST(ScrollBandBadContent, BandPastTheEndOfGraphicsMemoryIsCut) {
    for (const std::uint16_t offset : {std::uint16_t{65'536 - 320}, std::uint16_t{65'536 - 370}, std::uint16_t{65'536 - 100},
                                       std::uint16_t{65'535}}) {
        TestImage t = letterImage({25, 1}, 3, 25, [](int y, int, int c) { return static_cast<std::uint8_t>(150 + 25 * y + c); });
        t.bandAt(offset).script({'A', 0xE7});
        const auto run = runShow(t, {}, 13);
        ASSERT_EQ(run.frames.size(), 13u);
        // After 13 frames at speed 25 every band row is full of 'A's: column x shows glyph column (x + 5) mod 25.
        const FrameState& f = run.frames.back();
        for (std::size_t p = offset; p < 65'536; ++p) {
            const int row = int(p - offset) / 320, x = int(p - offset) % 320, c = (x + 5) % 25;
            const auto want = row == 0 ? row0Colour(25, 0, c) : static_cast<std::uint8_t>(150 + 25 * row + c);
            ASSERT_EQ(f.videoMemory[p], want) << "offset " << offset << " byte " << p;
        }
        EXPECT_EQ(f.pixel(319, 199), static_cast<std::uint8_t>(319 + 199));  // the picture's last pixel
    }
}

// Whatever the glyph size, speed and glyph offset, the band's frames write nothing of the
// image but bandBuffer, pixelCount, scriptPos and scrollSpeed.
TEST(ScrollBandBadContent, FramesWriteOnlyTheBandAndItsCounters) {
    struct Case {
        std::uint16_t width, height, speed, glyphOffset;
    };
    const Case cases[] = {{0, 57, 3, 0},         {25, 65535, 5, 0},     {65535, 65535, 1, 0}, {255, 65535, 0xFFFF, 0},
                          {1, 57, 18'296, 0},    {1, 57, 18'297, 0},    {50, 50, 18'499, 0},  {50, 50, 40, 0xFFFF},
                          {255, 32, 255, 63'900}, {18'180, 1, 7, 63'000}};
    for (const Case c : cases) {
        TestImage t = letterImage({25, 2}, 2, c.speed);
        t.glyphs(c.width, c.height).bandAt(0xFFFF - 5);
        t.view().setWord(field::kGlyphOffsets + 2u * 'B', c.glyphOffset);
        t.view().setByte(field::kPixelCount, static_cast<std::uint8_t>(c.width));
        machine::Machine pc;
        player::loadProgram(pc, t.span());
        auto* bytes = pc.memory({player::kImageSegment, 0}, player::content::kImageSize);
        player::Show show{pc, ContentImage(std::span<std::uint8_t, player::content::kImageSize>(bytes, player::content::kImageSize)),
                          std::span<std::uint8_t, 0x10000>(pc.memory({0xA000, 0}, 0x10000), 0x10000)};
        std::ranges::fill(show.image.bandBuffer(), std::uint8_t{0});
        const std::vector<std::uint8_t> before(bytes, bytes + player::content::kImageSize);
        for (int frame = 0; frame < 300; ++frame) {
            player::scroller::scrollStep(show);
            player::scroller::presentBand(show);
        }
        auto ours = [](std::size_t i) {
            return (i >= field::kBandBuffer && i < field::kBandBuffer + player::content::kBandBufferSize) ||
                   i == field::kPixelCount || i == field::kScriptPos || i == field::kScriptPos + 1 ||
                   i == field::kScrollSpeed || i == field::kScrollSpeed + 1;
        };
        for (std::size_t i = 0; i < player::content::kImageSize; ++i) {
            if (!ours(i)) {
                ASSERT_EQ(bytes[i], before[i]) << c.width << "x" << c.height << " speed " << c.speed << " byte " << i;
            }
        }
        // Only the band's rows within 18,500 bytes were used.
        const auto g = player::scroller::bandGeometry(show.image);
        EXPECT_LE(g.length(), player::content::kBandBufferSize);
        EXPECT_TRUE(std::all_of(show.image.bandBuffer().begin() + std::ptrdiff_t(g.length()), show.image.bandBuffer().end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

}  // namespace
}  // namespace retrace::test
