// check finds every kind of limit breach, each as one finding naming its place.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/check.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// A valid image: 16 x 16 glyphs of one colour, speed 2, a script with text, commands and a
// restart, a picture with every colour.
Image validImage() {
    Image image;
    // Going by the places the cases expect: FAh is a cycle taking three bytes, F2h faster, F3h
    // slower, FDh a copy taking three bytes, FCh a drop and E7h the restart. Here faster and
    // slower balance, and the one cycle is dropped before the restart.
    image.script({'H', 'I', 0xFA, 10, 20, 3, 'A', 0xF2, 'B', 0xF3, 0xFD, 1, 5, 250, 'C', 0xFC, 0xE7});
    // Picture byte i holds i mod 256, so every colour appears, which the cycle and copy cases rely
    // on until they clear the picture.
    for (std::size_t i = 0; i < 64000; ++i) image.view().picture()[i] = static_cast<std::uint8_t>(i);
    for (int c = 0; c < 256; ++c) image.view().setWord(field::kGlyphOffsets + 2 * static_cast<std::size_t>(c), 320 * 16);
    return image;
}

// Each case changes a fresh valid image and must produce exactly one finding whose place starts
// with where.
struct Case {
    const char* name;
    std::function<void(Image&)> change;
    const char* where;  // the finding's place starts with this
};

const Case kCases[] = {
    {"glyphWidth 0", [](Image& i) { i.view().setWord(field::kGlyphWidth, 0); i.view().setScrollSpeed(0); i.script({'A', 0xE7}); }, "glyphWidth"},
    {"glyphWidth 256", [](Image& i) { i.view().setWord(field::kGlyphWidth, 256); i.view().setScrollSpeed(1); i.script({'A', 0xE7}); }, "glyphWidth"},
    {"glyphHeight 0", [](Image& i) { i.view().setWord(field::kGlyphHeight, 0); }, "glyphHeight"},
    {"band too large", [](Image& i) { i.view().setWord(field::kGlyphHeight, 56); i.view().setWord(field::kBandScreenOffset, 0); }, "glyphHeight"},
    {"band below memory", [](Image& i) { i.view().setWord(field::kBandScreenOffset, 65536 - 16 * 320 + 1); }, "bandScreenOffset"},
    {"band below the screen", [](Image& i) { i.view().setWord(field::kBandScreenOffset, 320 * 185); }, "bandScreenOffset"},
    {"glyph outside the sheet",
     [](Image& i) { i.view().setWord(field::kGlyphOffsets + 2 * 'B', 64000 - 15 * 320 - 15); }, "glyphOffsets[0x42]"},
    {"initial speed above glyphWidth", [](Image& i) { i.view().setScrollSpeed(17); }, "scrollSpeed"},
    {"glyphWidth + speed above 257",
     [](Image& i) { i.view().setWord(field::kGlyphWidth, 255); i.view().setWord(field::kGlyphHeight, 8); i.view().setScrollSpeed(3); },
     "scrollSpeed"},
    {"no restart", [](Image& i) { std::ranges::fill(i.view().scrollScript(), std::uint8_t{'x'}); }, "scrollScript"},
    {"parameters past the end",
     [](Image& i) { std::ranges::fill(i.view().scrollScript(), std::uint8_t{'x'}); i.view().scrollScript()[3997] = 0xFA; i.view().scrollScript()[3999] = 0xE7; },
     "scrollScript"},
    {"nothing drawable", [](Image& i) { i.script({0xF2, 0xF3, 0xE7, 'A'}); }, "script byte 2 {restart}"},
    {"speed above glyphWidth", [](Image& i) { i.script({'A', 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 0xF2, 'B', 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3, 0xE7}); },
     "script byte 15 {faster}"},
    {"speed below 0", [](Image& i) { i.script({'A', 0xF3, 0xF3, 0xF3, 'B', 0xF2, 0xF2, 0xF2, 0xE7}); }, "script byte 3 {slower}"},
    {"speed sum above 257",
     [](Image& i) {
         // Width 255 with speed 2 + 1 at byte 1 gives 255 + 3 = 258, one above the limit of 257.
         i.view().setWord(field::kGlyphWidth, 255);
         i.view().setWord(field::kGlyphHeight, 8);
         i.script({'A', 0xF2, 0xF2, 'B', 0xF3, 0xF3, 0xE7});
     },
     "script byte 1 {faster}"},
    {"speed unbalanced", [](Image& i) { i.script({'A', 0xF2, 'B', 0xE7}); }, "script byte 3 {restart}"},
    {"21 cycles",
     [](Image& i) {
         auto s = i.view().scrollScript();
         std::ranges::fill(s, std::uint8_t{0});
         // Each cycle takes 4 bytes, so cycle k starts at 4*k and the last of the 21 at byte 80,
         // the one reported.
         for (std::size_t k = 0; k < 21; ++k) s[4 * k] = 0xFA, s[4 * k + 1] = 1, s[4 * k + 2] = 2, s[4 * k + 3] = 0;
         s[84] = 'A';
         std::fill_n(s.begin() + 85, 20, std::uint8_t{0xFC});
         s[105] = 0xE7;
     },
     "script byte 80 {cycle}"},
    {"drop with none active", [](Image& i) { i.script({'A', 0xFC, 'B', 0xE7}); }, "script byte 1 {drop}"},
    {"drop-restore with none active", [](Image& i) { i.script({'A', 0xFB, 'B', 0xE7}); }, "script byte 1 {drop-restore}"},
    {"cycle range empty", [](Image& i) { i.script({0xFA, 20, 20, 0, 'A', 0xFC, 0xE7}); }, "script byte 0 {cycle}"},
    {"cycles unbalanced", [](Image& i) { i.script({0xFA, 20, 30, 0, 'A', 0xE7}); }, "script byte 5 {restart}"},
    {"copy range reversed", [](Image& i) { i.script({0xFD, 30, 20, 0, 'A', 0xE7}); }, "script byte 0 {copy}"},
    {"copy past colour 255", [](Image& i) { i.script({0xFD, 0, 2, 255, 'A', 0xE7}); }, "script byte 0 {copy}"},
    {"end screen too long", [](Image& i) { i.view().setWord(field::kEndScreenLength, 4001); }, "endScreenLength"},
    {"exit text without $", [](Image& i) { std::ranges::fill(i.view().exitFeedText(), std::uint8_t{0x0A}); }, "exitFeedText"},
    {"tile code off the grid", [](Image& i) { i.view().setByte(field::kIntroEffect, 3); i.view().tileOrderIn()[7] = 0xA0; }, "tileOrderIn[7]"},
    {"tile code off the grid, out", [](Image& i) { i.view().setByte(field::kOutroEffect, 3); i.view().tileOrderOut()[159] = 0xFF; }, "tileOrderOut[159]"},
    {"intro slide speed not dividing 400", [](Image& i) { i.view().setByte(field::kIntroEffect, 4); i.view().setWord(field::kIntroSlideSpeed, 3); }, "introSlideSpeed"},
    {"outro slide speed 0", [](Image& i) { i.view().setByte(field::kOutroEffect, 4); i.view().setWord(field::kOutroSlideSpeed, 0); }, "outroSlideSpeed"},
    {"outro slide speed negative", [](Image& i) { i.view().setByte(field::kOutroEffect, 4); i.view().setWord(field::kOutroSlideSpeed, 0x8000); }, "outroSlideSpeed"},
    {"cycle over colours no pixel has",
     [](Image& i) { std::ranges::fill(i.view().picture(), std::uint8_t{0}); i.script({'A', 0xFA, 10, 20, 3, 'B', 0xFC, 0xE7}); },
     "script byte 1 {cycle}"},
    {"copy into colours no pixel has",
     [](Image& i) { std::ranges::fill(i.view().picture(), std::uint8_t{0}); i.script({'A', 0xFD, 0, 4, 200, 'B', 0xE7}); },
     "script byte 1 {copy}"},
    {"a speed that hides a drawn last column", [](Image& i) { i.view().fontSheet()[320 * 16 + 15] = 7; }, "script byte 7 {faster}"},
    {"a start speed that hides a drawn last column",
     [](Image& i) { i.view().fontSheet()[320 * 16 + 15] = 7; i.view().setScrollSpeed(1); i.script({'A', 0xE7}); }, "scrollSpeed"},
    {"palette byte above 63", [](Image& i) { i.view().picturePalette()[3 * 9 + 2] = 64; }, "picturePalette colour 9 B"},
    {"scriptPos start value", [](Image& i) { i.view().setScriptPos(0); }, "scriptPos"},
    {"cycleTop start value", [](Image& i) { i.view().setCycleTop(0); }, "cycleTop"},
    {"fade-out steps start value", [](Image& i) { i.view().setFadeOutSteps(0); }, "fadeOutSteps"},
    {"fade-in steps start value", [](Image& i) { i.view().setFadeInSteps(63); }, "fadeInSteps"},
};

// Each finding on the valid image fails the test and shows in its formatted form.
TEST(AuthoringCheck, AValidImageKeepsEveryLimit) {
    const Image image = validImage();
    const auto findings = a::checkImage(image.span());
    for (const auto& f : findings) ADD_FAILURE() << a::formatFinding(f);
}

TEST(AuthoringCheck, FindsEachKindOfBreachAsOneFinding) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Image image = validImage();
        c.change(image);
        const auto findings = a::checkImage(image.span());
        // On a wrong count, the message lists every formatted finding, or says "no finding".
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? std::string("no finding") : [&] {
            std::string all;
            for (const auto& f : findings) all += a::formatFinding(f) + "\n";
            return all;
        }());
        EXPECT_TRUE(findings[0].where.starts_with(c.where)) << a::formatFinding(findings[0]);
        EXPECT_FALSE(findings[0].value.empty());
        EXPECT_FALSE(findings[0].limit.empty());
    }
}

// The effect bytes are left as they were, and the off-grid tile code and slide speeds that the
// cases above report then give no finding.
TEST(AuthoringCheck, TransitionTablesCountOnlyWhereTheyAreUsed) {
    Image image = validImage();
    image.view().tileOrderIn()[0] = 0xFF;
    image.view().setWord(field::kIntroSlideSpeed, 3);
    image.view().setWord(field::kOutroSlideSpeed, 0);
    EXPECT_TRUE(a::checkImage(image.span()).empty());
}

}  // namespace
}  // namespace retrace::test::authoring
