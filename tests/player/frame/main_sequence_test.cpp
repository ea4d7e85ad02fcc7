/*
 * Runs whole shows through the test harness and checks single frames and the final outcome. It
 * covers when the moving band first appears after an intro, how many end-screen bytes reach the
 * text screen, and how the exit text is printed. That text goes either to standard output or to a
 * redirected console, and the tests check how it moves the cursor.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/session/key_script.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

TEST(MainSequence, FirstLoopFrameAfterAWaitingIntroShowsThePictureWithoutTheBand) {
    TestImage image;
    // The band starts at offset 320 * 100, which is row 100 of the 320-wide picture; rows 99 and
    // 116 lie just outside it.
    image.gradientPicture().effects(1, 2, 1).bandAt(320 * 100);
    const auto run = runShow(image, {}, 66);
    ASSERT_EQ(run.frames.size(), 66u);
    // Fade-in: frames 0..62; frame 63 is the first loop pass, frame 64 the second.
    const auto picture = image.view().picture();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), run.frames[63].videoMemory.begin()));
    // From the next frame on the band covers its rows (colour 0 but for the entering glyph).
    EXPECT_EQ(run.frames[64].pixel(0, 100), 0);
    EXPECT_EQ(run.frames[64].pixel(0, 99), picture[99 * 320]);
    EXPECT_EQ(run.frames[64].pixel(0, 116), picture[116 * 320]);
}

TEST(MainSequence, WithNothingWaitingBeforeTheLoopFrameZeroAlreadyShowsTheBand) {
    TestImage image;
    image.gradientPicture().bandAt(320 * 100);
    // With no effects set, nothing waits before the loop, so frame 0 is already a loop pass.
    const auto run = runShow(image, {}, 2);
    EXPECT_EQ(run.frames[0].pixel(0, 100), 0);
    EXPECT_EQ(run.frames[0].pixel(0, 99), image.view().picture()[99 * 320]);
}

struct EndScreenCase {
    const char* name;
    std::uint16_t length;
};

class EndScreenLength : public ::testing::TestWithParam<EndScreenCase> {};

TEST_P(EndScreenLength, CopiesThatManyBytes) {
    TestImage image;
    auto endScreen = image.view().endScreen();
    // Even bytes cycle through the letters A..Z and odd bytes hold attribute 1E, so no copied byte
    // matches a blank cell; for example, byte 4 is 'C'.
    for (std::size_t i = 0; i < endScreen.size(); ++i) endScreen[i] = static_cast<std::uint8_t>(i % 2 ? 0x1E : 'A' + i / 2 % 26);
    image.view().setWord(field::kEndScreenLength, GetParam().length);
    // No line breaks printed: the cursor stays at the top-left corner.
    std::ranges::fill(image.view().exitFeedText(), std::uint8_t{'$'});
    const auto run = runShow(image, "esc@1");
    ASSERT_EQ(run.outcome.exitCode, 0);
    // The copy is capped at 4000 bytes, which is 25 rows of 160 bytes, so the 65535 case expects
    // the same screen as 4000.
    const std::size_t copied = std::min<std::size_t>(GetParam().length, 4000);
    for (std::size_t i = 0; i < 4000; ++i) {
        // Bytes past the copy hold a blank cell: a space with attribute 07.
        const std::uint8_t blank = i % 2 ? 0x07 : 0x20;
        const std::uint8_t expected = i < copied ? endScreen[i] : blank;
        ASSERT_EQ(run.outcome.textScreen[i], expected) << "byte " << i;
    }
    EXPECT_EQ(run.outcome.videoMode, 0x03);
}

INSTANTIATE_TEST_SUITE_P(Lengths, EndScreenLength,
                         ::testing::Values(EndScreenCase{"none", 0}, EndScreenCase{"odd", 161},
                                           EndScreenCase{"whole", 4000}, EndScreenCase{"beyondTheField", 65535}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MainSequence, ExitTextMovesTheCursorAndReachesStandardOutput) {
    TestImage image;
    // Three line feeds each followed by a carriage return leave the cursor three rows down at
    // column 0.
    const std::string text = "\n\r\n\r\n\r";
    std::ranges::copy(text, image.view().exitFeedText().begin());
    image.view().setWord(field::kEndScreenLength, 4000);
    std::ranges::fill(image.view().endScreen(), std::uint8_t{0x41});
    const auto run = runShow(image, "esc@1");
    EXPECT_EQ(run.output, text);
    EXPECT_EQ(run.outcome.cursorRow, 3);
    EXPECT_EQ(run.outcome.cursorColumn, 0);
    EXPECT_TRUE(std::ranges::all_of(run.outcome.textScreen, [](std::uint8_t b) { return b == 0x41; }));
}

TEST(MainSequence, RedirectedExitTextReachesTheTargetAndLeavesTheCursorInTheCorner) {
    TestImage image;
    const std::string text = "\n\r\n\rHI";
    std::ranges::copy(text, image.view().exitFeedText().begin());
    image.view().setWord(field::kEndScreenLength, 4000);
    std::ranges::fill(image.view().endScreen(), std::uint8_t{0x41});
    // Calls runIntro directly so that outputRedirected can be set; the exit text then goes only to
    // the console, and the cursor is left unmoved.
    host::KeyScript keys(host::parseKeyScript("esc@1"));
    StringConsole console;
    host::RunSetup setup;
    setup.keys = &keys;
    setup.console = &console;
    setup.outputRedirected = true;
    const auto& bytes = image.bytes();
    const auto outcome = host::runIntro(
        std::span<const std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size()), setup);
    EXPECT_EQ(console.text, text);
    EXPECT_EQ(outcome.cursorRow, 0);
    EXPECT_EQ(outcome.cursorColumn, 0);
    EXPECT_TRUE(std::ranges::all_of(outcome.textScreen, [](std::uint8_t b) { return b == 0x41; }));
}

TEST(MainSequence, ExitTextStartingWithDollarPrintsNothing) {
    TestImage image;
    // A leading '$' ends the text at once.
    image.view().exitFeedText()[0] = '$';
    const auto run = runShow(image, "esc@1");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.outcome.cursorRow, 0);
    EXPECT_EQ(run.outcome.exitCode, 0);
}

TEST(MainSequence, ExitTextWithoutDollarPrintsItsFiftyBytesAndNoMore) {
    TestImage image;
    // With no '$' in the 50-byte field, printing stops at the field's end.
    std::ranges::fill(image.view().exitFeedText(), std::uint8_t{'x'});
    const auto run = runShow(image, "esc@1");
    EXPECT_EQ(run.output, std::string(50, 'x'));
}

TEST(MainSequence, PrintableExitTextBytesLandOnTheEndScreenAndScrollAtTheBottom) {
    TestImage image;
    std::string text;
    // 24 line feeds bring the cursor to row 24; "AB" lands there and the last feed scrolls the
    // screen, keeping column 2.
    for (int i = 0; i < 24; ++i) text += "\n";
    text += "AB\n";
    std::ranges::copy(text, image.view().exitFeedText().begin());
    image.view().exitFeedText()[text.size()] = '$';
    // Only cell 0 is copied: a 'Z' with attribute 4F.
    image.view().setWord(field::kEndScreenLength, 2);
    image.view().endScreen()[0] = 'Z';
    image.view().endScreen()[1] = 0x4F;
    const auto run = runShow(image, "esc@1");
    // The last line feed scrolled the screen up one row: row 0's Z has gone, AB is on row 23.
    EXPECT_EQ(run.outcome.textScreen[0], 0x20);
    EXPECT_EQ(run.outcome.textScreen[23 * 160], 'A');
    EXPECT_EQ(run.outcome.textScreen[23 * 160 + 2], 'B');
    EXPECT_EQ(run.outcome.cursorRow, 24);
    EXPECT_EQ(run.outcome.cursorColumn, 2);
}

}  // namespace
}  // namespace retrace::test
