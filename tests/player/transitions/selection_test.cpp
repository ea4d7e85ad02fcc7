/*
 * Checks each start, intro and outro byte against a table of what it must leave behind: the
 * retraces it waits for, the DAC, whether graphics memory holds the picture or colour 0, and the
 * VGA start address and line compare. Each case sets one effect byte, builds the state the main
 * sequence gives that slot, runs it inside retracesOf and then compares. A second table runs whole
 * shows ended by a key after frame 20 and checks that each outro's retraces appear as extra
 * recorded frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "machine/palettes.hpp"
#include "player/transitions/selection.hpp"
#include "rig.hpp"

namespace retrace::test {
namespace {

namespace tr = player::transitions;

enum class Which { Start, Intro, Outro };
enum class Dac { TextDefault, GraphicsDefault, PicturePalette, Black };
enum class Memory { Blank, Picture };

// The line compare the table expects when no split is programmed, and the start address a slide
// leaves behind.
constexpr std::uint16_t kNoSplit = 0x3FF;
constexpr std::uint16_t kBlankStart = 0x7FFF;

// One table row: the slot and byte, then the retrace count and the DAC, memory, start address and
// line compare expected once the effect returns.
struct EffectCase {
    Which which;
    std::uint8_t value;
    std::uint64_t retraces;
    Dac dac;
    Memory memory;
    std::uint16_t start;
    std::uint16_t lineCompare;
};

// The gtest name for a row, such as Intro4; the slot is prefixed because the same byte appears in
// every slot.
std::string caseName(const EffectCase& c) {
    const char* which = c.which == Which::Start ? "Start" : c.which == Which::Intro ? "Intro" : "Outro";
    return which + std::to_string(c.value);
}

void PrintTo(const EffectCase& c, std::ostream* os) { *os << caseName(c); }

class EffectByte : public testing::TestWithParam<EffectCase> {};

// Each effect runs from the state the main sequence gives it: the start effect in the text
// mode the program starts in; the intro right after the mode set; the outro on the picture
// as a show leaves it.
TEST_P(EffectByte, LeavesTheDacMemoryAndRegistersItsTableSays) {
    const auto& c = GetParam();
    TestImage image;
    nonZeroPicture(image);
    // Both slide speeds are 4, which fixes the slide rows: the intro programs 400, 396, ..., 0
    // (101 values) plus two waits, 103 retraces; the outro programs 4, 8, ..., 404 (101 values)
    // plus one wait, 102, and leaves line compare at 404.
    image.view().setWord(field::kIntroSlideSpeed, 4);
    image.view().setWord(field::kOutroSlideSpeed, 4);
    Rig rig(image);
    auto& show = rig.show();
    std::uint64_t retraces = 0;
    switch (c.which) {
        case Which::Start:
            rig.image().setByte(field::kStartEffect, c.value);
            retraces = rig.retracesOf([](auto& s) { tr::runStartEffect(s); });
            EXPECT_EQ(rig.vga().mode(), 0x03);
            break;
        case Which::Intro:
            rig.image().setByte(field::kIntroEffect, c.value);
            // The intro runs straight after the mode set, with no retrace behind it, unlike
            // enterGraphics, which also waits once.
            player::display::setVideoMode(show, player::display::kModeGraphics);
            retraces = rig.retracesOf([](auto& s) { tr::runIntroEffect(s); });
            break;
        case Which::Outro:
            rig.image().setByte(field::kOutroEffect, c.value);
            rig.enterGraphics();
            player::display::loadPicturePalette(show);
            player::display::copyPicture(show);
            retraces = rig.retracesOf([](auto& s) { tr::runOutroEffect(s); });
            break;
    }
    EXPECT_EQ(retraces, c.retraces);

    const auto& dac = rig.vga().dac();
    switch (c.dac) {
        case Dac::TextDefault: EXPECT_EQ(dac, machine::defaultTextPalette()); break;
        case Dac::GraphicsDefault: EXPECT_EQ(dac, machine::defaultGraphicsPalette()); break;
        case Dac::PicturePalette: EXPECT_TRUE(std::ranges::equal(dac, rig.image().picturePalette())); break;
        case Dac::Black: EXPECT_EQ(dac, machine::DacPalette{}); break;
    }
    // The start effect runs in text mode, so graphics memory is not checked for it.
    if (c.which != Which::Start) {
        const auto memory = show.graphics;
        if (c.memory == Memory::Picture) {
            EXPECT_TRUE(std::ranges::equal(memory.first(64000), rig.image().picture()));
        } else {
            EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 64000, [](auto v) { return v == 0; }));
        }
        // The bytes past the 64000-byte picture in the 64 KiB window must stay zero in every case.
        EXPECT_TRUE(std::all_of(memory.begin() + 64000, memory.end(), [](auto v) { return v == 0; }));
    }
    EXPECT_EQ(rig.vga().startAddress(), c.start);
    EXPECT_EQ(rig.vga().lineCompare(), c.lineCompare);
}

using enum Which;
using enum Dac;
using enum Memory;

// Values with no effect of their own, such as 5 and 255, wait for no retrace and leave the state
// they were entered with, the same as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectByte,
    testing::Values(
        EffectCase{Start, 0, 0, TextDefault, Blank, 0, kNoSplit},
        EffectCase{Start, 1, 0, TextDefault, Blank, 0, kNoSplit},
        EffectCase{Start, 2, 64, Black, Blank, 0, kNoSplit},
        EffectCase{Start, 3, 0, TextDefault, Blank, 0, kNoSplit},
        EffectCase{Start, 255, 0, TextDefault, Blank, 0, kNoSplit},
        EffectCase{Intro, 0, 0, GraphicsDefault, Blank, 0, kNoSplit},
        EffectCase{Intro, 1, 0, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Intro, 2, 64, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Intro, 3, 160, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Intro, 4, 400 / 4 + 3, PicturePalette, Picture, kBlankStart, 0},
        EffectCase{Intro, 5, 0, GraphicsDefault, Blank, 0, kNoSplit},
        EffectCase{Intro, 255, 0, GraphicsDefault, Blank, 0, kNoSplit},
        EffectCase{Outro, 0, 0, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Outro, 1, 0, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Outro, 2, 64, Black, Picture, 0, kNoSplit},
        EffectCase{Outro, 3, 160, PicturePalette, Blank, 0, kNoSplit},
        EffectCase{Outro, 4, 401 / 4 + 2, PicturePalette, Picture, kBlankStart, 404},
        EffectCase{Outro, 5, 0, PicturePalette, Picture, 0, kNoSplit},
        EffectCase{Outro, 255, 0, PicturePalette, Picture, 0, kNoSplit}),
    [](const auto& p) { return caseName(p.param); });

// The outro's retraces follow the show's last frame in a whole run: the key after frame 20
// leaves 21 frames before the outro.
struct OutroRunCase {
    std::uint8_t outro;
    std::size_t outroFrames;
};

void PrintTo(const OutroRunCase& c, std::ostream* os) { *os << "outro " << int(c.outro); }

class OutroInAWholeRun : public testing::TestWithParam<OutroRunCase> {};

TEST_P(OutroInAWholeRun, AddsItsRetracesAsFrames) {
    TestImage image;
    nonZeroPicture(image);
    image.effects(1, 1, GetParam().outro);
    // Slide speed 200 makes outro 4 program 200, 400 and 600, which is 3 steps plus one wait, 4
    // retraces, the 401 / 200 + 2 of the table.
    image.view().setWord(field::kOutroSlideSpeed, 200);
    const auto run = runShow(image, "esc@20");
    ASSERT_TRUE(run.outcome.exitCode.has_value());
    EXPECT_EQ(run.frames.size(), 21 + GetParam().outroFrames);
    EXPECT_EQ(run.outcome.videoMode, 0x03);
}

// Byte 9, like 5 and 255 in the first table, adds no frame.
INSTANTIATE_TEST_SUITE_P(Outros, OutroInAWholeRun,
                         testing::Values(OutroRunCase{0, 0}, OutroRunCase{1, 0}, OutroRunCase{2, 64},
                                         OutroRunCase{3, 160}, OutroRunCase{4, 401 / 200 + 2},
                                         OutroRunCase{9, 0}));

}  // namespace
}  // namespace retrace::test
