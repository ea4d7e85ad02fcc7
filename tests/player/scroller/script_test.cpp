// The scroll script: which bytes act, what they do, and scripts that break the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "player/palette/cycles.hpp"
#include "player/scroller/script.hpp"
#include "player/show.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

namespace scroller = player::scroller;
using player::content::kScriptSize;

// The image loaded into a PC, for calling script operations one by one.
class ScriptRig {
public:
    explicit ScriptRig(TestImage& image) {
        player::loadProgram(pc_, image.span());
        auto* bytes = pc_.memory({player::kImageSegment, 0}, player::content::kImageSize);
        auto* graphics = pc_.memory({0xA000, 0}, 0x10000);
        show_.emplace(player::Show{
            pc_, ContentImage(std::span<std::uint8_t, player::content::kImageSize>(bytes, player::content::kImageSize)),
            std::span<std::uint8_t, 0x10000>(graphics, 0x10000)});
    }
    player::Show& show() { return *show_; }
    ContentImage image() { return show_->image; }
    std::uint8_t next() { return scroller::nextCharacter(*show_); }
    [[nodiscard]] std::array<std::uint8_t, 3> dac(int colour) const {
        const auto& d = pc_.vga().dac();
        return {d[3u * colour], d[3u * colour + 1], d[3u * colour + 2]};
    }

private:
    machine::Machine pc_;
    std::optional<player::Show> show_;
};

std::array<std::uint8_t, 3> colourIn(std::span<const std::uint8_t, 768> palette, int colour) {
    return {palette[3u * colour], palette[3u * colour + 1], palette[3u * colour + 2]};
}

TestImage withScript(std::vector<std::uint8_t> bytes) {
    TestImage t;
    t.gradientPicture();
    std::ranges::copy(bytes, t.view().scrollScript().begin());
    std::ranges::copy(t.view().picturePalette(), t.view().workingPalette().begin());
    return t;
}

// Exactly seven values act; every other byte, 00h and 80h.. included, is drawn.
TEST(ScrollScript, OnlyTheSevenCommandValuesAct) {
    const std::array<std::uint8_t, 7> commands{0xE7, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD};
    for (int b = 0; b < 256; ++b) {
        TestImage t = withScript({static_cast<std::uint8_t>(b), 'Z', 'Y', 'X', 'W', 0xE7});
        ScriptRig rig(t);
        const bool isCommand = std::ranges::find(commands, b) != commands.end();
        const std::uint8_t got = rig.next();
        if (isCommand) {
            EXPECT_NE(got, b) << "byte " << b;
        } else {
            EXPECT_EQ(got, b) << "byte " << b;
            EXPECT_EQ(rig.image().scriptPos(), 0);
        }
    }
}

// A run of commands between two characters is carried out in one call, in script order, and
// scriptPos then indexes the character returned.
TEST(ScrollScript, CommandsBeforeACharacterRunInOneCall) {
    TestImage t = withScript({'A', 0xF2, 0xF2, 0xF3, 0xFA, 10, 14, 3, 0xFA, 20, 22, 0, 0xFC, 0xFD, 1, 3, 200, 'B', 0xE7});
    ScriptRig rig(t);
    ASSERT_EQ(rig.next(), 'A');
    EXPECT_EQ(rig.image().scriptPos(), 0);
    ASSERT_EQ(rig.next(), 'B');
    EXPECT_EQ(rig.image().scriptPos(), 17);
    EXPECT_EQ(rig.image().scrollSpeed(), 3);
    EXPECT_EQ(rig.image().cycleTop(), 0);  // the second cycle was dropped again
    namespace f = player::content::field;
    EXPECT_EQ(rig.image().cycleField(f::kFirstColour, 0), 10);
    EXPECT_EQ(rig.image().cycleField(f::kDelay, 0), 3);
    const auto picture = rig.image().picturePalette();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(colourIn(rig.image().workingPalette(), 200 + i), colourIn(picture, 1 + i));
        EXPECT_EQ(rig.dac(200 + i), colourIn(picture, 1 + i));
    }
    ASSERT_EQ(rig.next(), 'A');  // after the restart, before the commands behind it
    EXPECT_EQ(rig.image().scriptPos(), 0);
    EXPECT_EQ(rig.image().scrollSpeed(), 3);
}

// Parameter bytes are numbers whatever their value: FA E7 F2 05 starts a cycle over colours
// 231..241 with delay 5; neither the E7h nor the F2h acts.
TEST(ScrollScript, ParameterBytesEqualToCommandValuesAreNumbers) {
    TestImage t = withScript({0xFA, 0xE7, 0xF2, 0x05, 0xFD, 0xF2, 0xF3, 0xE7, 'A', 'B', 0xE7});
    ScriptRig rig(t);
    ASSERT_EQ(rig.next(), 'A');
    EXPECT_EQ(rig.image().scriptPos(), 8);
    EXPECT_EQ(rig.image().scrollSpeed(), 2);
    namespace f = player::content::field;
    EXPECT_EQ(rig.image().cycleTop(), 0);
    EXPECT_EQ(rig.image().cycleField(f::kFirstColour, 0), 231);
    EXPECT_EQ(rig.image().cycleField(f::kStartByte, 0), 693);
    EXPECT_EQ(rig.image().cycleField(f::kEndByte, 0), 726);
    EXPECT_EQ(rig.image().cycleField(f::kByteCount, 0), 33);
    EXPECT_EQ(rig.image().cycleField(f::kDelay, 0), 5);
    EXPECT_EQ(colourIn(rig.image().workingPalette(), 231), colourIn(rig.image().picturePalette(), 242));
    EXPECT_EQ(rig.next(), 'B');
}

// The same script in a run: the cycle rotates in frame 0, then every sixth frame, and the
// speed stays 2 (two columns of 'A' in frame 0).
TEST(ScrollScript, ParameterBytesEqualToCommandValuesInARun) {
    TestImage t = withScript({0xFA, 0xE7, 0xF2, 0x05, 'A', 'A', 'A', 'A', 'A', 'A', 0xE7});
    t.view().setWord(field::kGlyphOffsets + 2u * 'A', 0);
    t.view().fontSheet()[0] = 77;
    t.view().fontSheet()[1] = 78;
    t.view().fontSheet()[2] = 79;
    const auto run = runShow(t, {}, 30);
    const auto picture = t.view().picturePalette();
    EXPECT_EQ(run.frames[0].pixel(317, 180), 0);
    EXPECT_EQ(run.frames[0].pixel(318, 180), 77);
    EXPECT_EQ(run.frames[0].pixel(319, 180), 78);
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        const int rotations = int(k) / 6 + 1;
        for (int i = 0; i < 11; ++i)
            ASSERT_EQ(run.frames[k].colour(static_cast<std::uint8_t>(231 + i)), colourIn(picture, 231 + (i + rotations) % 11))
                << "frame " << k << " colour " << 231 + i;
        ASSERT_EQ(run.frames[k].colour(230), colourIn(picture, 230));
        ASSERT_EQ(run.frames[k].colour(242), colourIn(picture, 242));
    }
}

// ---- Scripts beyond the rules ------------------------------------------------------------

// Without a restart, reading goes on at byte 0 after byte 3999, parameter bytes included.
TEST(ScrollScriptBadContent, ReadingPastTheEndGoesOnAtByteZero) {
    TestImage t;
    auto script = t.view().scrollScript();
    for (std::size_t i = 0; i < kScriptSize; ++i) script[i] = static_cast<std::uint8_t>('a' + i % 26);
    {
        ScriptRig rig(t);
        rig.image().setScriptPos(3997);
        EXPECT_EQ(rig.next(), script[3998]);
        EXPECT_EQ(rig.next(), script[3999]);
        EXPECT_EQ(rig.next(), script[0]);
        EXPECT_EQ(rig.image().scriptPos(), 0);
        EXPECT_EQ(rig.next(), script[1]);
    }
    script[3998] = 0xFA;
    script[3999] = 10;
    script[0] = 14;
    script[1] = 2;
    script[2] = 'Q';
    {
        ScriptRig rig(t);
        rig.image().setScriptPos(3997);
        EXPECT_EQ(rig.next(), 'Q');
        EXPECT_EQ(rig.image().scriptPos(), 2);
        EXPECT_EQ(rig.image().cycleTop(), 0);
        EXPECT_EQ(rig.image().cycleField(field::kFirstColour, 0), 10);
        EXPECT_EQ(rig.image().cycleField(field::kEndByte, 0), 42);
        EXPECT_EQ(rig.image().cycleField(field::kDelay, 0), 2);
    }
    for (const std::uint16_t stray : {std::uint16_t{4000}, std::uint16_t{40'000}, std::uint16_t{0xFFFE}}) {
        ScriptRig rig(t);
        rig.image().setScriptPos(stray);
        EXPECT_EQ(rig.next(), 14) << stray;  // byte 0
        EXPECT_EQ(rig.image().scriptPos(), 0);
    }
}

// A script with no drawable byte within reach returns 20h after bounded work, call after
// call, and the show goes on drawing that glyph.
TEST(ScrollScriptBadContent, NoDrawableByteReturnsSpaceAfterBoundedWork) {
    auto fill = [](std::vector<std::uint8_t> pattern) {
        std::vector<std::uint8_t> s;
        while (s.size() < kScriptSize) s.insert(s.end(), pattern.begin(), pattern.end());
        s.resize(kScriptSize);
        return s;
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> script;
    };
    const Case cases[] = {
        {"restarts", fill({0xE7})},
        {"speed ups", fill({0xF2})},
        {"speed downs", fill({0xF3})},
        {"drops with restore", fill({0xFB})},
        {"drops", fill({0xFC})},
        {"bare cycle commands", fill({0xFA})},
        {"cycles over the whole palette", fill({0xFA, 0, 255, 0})},
        {"bare copy commands", fill({0xFD})},
        {"whole-palette copies", fill({0xFD, 0, 255, 0})},
        {"a pass without text", [] {
             std::vector<std::uint8_t> s(kScriptSize, 'A');
             s[0] = 0xF2;
             s[1] = 0xE7;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        TestImage t = withScript(c.script);
        {
            ScriptRig rig(t);
            for (int call = 0; call < 3; ++call) ASSERT_EQ(rig.next(), 0x20) << c.name;
        }
        auto image = t.view();
        image.setWord(field::kGlyphOffsets + 2u * 0x20, 320);
        for (int x = 0; x < 16; ++x) image.fontSheet()[std::size_t(320 + x)] = static_cast<std::uint8_t>(90 + x);
        image.setScrollSpeed(16);
        const auto run = runShow(t, {}, 4);
        ASSERT_EQ(run.frames.size(), 4u) << c.name;
        // Speed commands move the speed far beyond the glyph; only a steady speed shows the glyph.
        if (c.name != "speed ups" && c.name != "speed downs" && c.name != "a pass without text") {
            for (int x = 0; x < 16; ++x) EXPECT_EQ(run.frames[3].pixel(304 + x, 180), 90 + x) << c.name;
        }
    }
}

}  // namespace
}  // namespace retrace::test
