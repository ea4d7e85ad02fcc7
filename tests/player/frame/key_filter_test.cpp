#include <gtest/gtest.h>

#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

struct FilterCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool endsShow;
};

class KeyFilterTable : public ::testing::TestWithParam<FilterCase> {};

// Bytes raised after frame 2: only the three make codes reach the BIOS and end the show.
TEST_P(KeyFilterTable, OnlyTheThreeMakeCodesPass) {
    const FilterCase& c = GetParam();
    ByteKeys keys;
    keys.at(2, c.bytes);
    const auto run = runShow(TestImage(), keys, 20);
    if (c.endsShow) {
        EXPECT_EQ(run.outcome.exitCode, 0);
        EXPECT_EQ(run.outcome.frames, 3u);  // frames 0..2; the pass after the key ends the loop
    } else {
        EXPECT_FALSE(run.outcome.exitCode.has_value());
        EXPECT_EQ(run.outcome.frames, 20u);
        EXPECT_EQ(run.outcome.keystrokesLeft, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyFilterTable,
    ::testing::Values(FilterCase{"esc", {0x01, 0x81}, true}, FilterCase{"kpminus", {0x4A, 0xCA}, true},
                      FilterCase{"kpplus", {0x4E, 0xCE}, true}, FilterCase{"escPressOnly", {0x01}, true},
                      FilterCase{"escRelease", {0x81}, false}, FilterCase{"kpminusRelease", {0xCA}, false},
                      FilterCase{"kpplusRelease", {0xCE}, false}, FilterCase{"minus", {0x0C, 0x8C}, false},
                      FilterCase{"equals", {0x0D, 0x8D}, false}, FilterCase{"lshift", {0x2A, 0xAA}, false},
                      FilterCase{"lctrl", {0x1D, 0x9D}, false}, FilterCase{"lalt", {0x38, 0xB8}, false},
                      FilterCase{"capslock", {0x3A, 0xBA}, false}, FilterCase{"space", {0x39, 0xB9}, false},
                      FilterCase{"kpenterExtended", {0xE0, 0x1C, 0xE0, 0x9C}, false},
                      FilterCase{"greySlash", {0xE0, 0x35, 0xE0, 0xB5}, false},
                      FilterCase{"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, false},
                      FilterCase{"ctrlAltDel", {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyFilter, KeyTypedBeforeTheFilterStaysAndEndsTheShowAfterTheFirstFrame) {
    // Esc pressed during the start fade reaches the BIOS before the filter goes in. The intro
    // still runs to its end (a fade-in), then the loop runs one pass.
    TestImage image;
    image.gradientPicture().effects(2, 2, 1);
    const auto run = runShow(image, "esc@10", 500);
    ASSERT_EQ(run.outcome.exitCode, 0);
    // Start fade: 63 frames (its first step is before retrace 0); fade-in: 64; one loop pass.
    ASSERT_EQ(run.outcome.frames, 63u + 64u + 1u);
    const FrameState& last = run.frames.back();
    EXPECT_EQ(last.mode, 0x13);
    // The first loop pass shows what the intro left: the picture, without the band.
    const auto picture = image.view().picture();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), last.videoMemory.begin()));
}

TEST(KeyFilter, TypedAheadKeystrokeEndsTheShowInItsFirstPass) {
    TestImage image;
    image.gradientPicture();
    const auto run = runShow(image, "esc@start", 50);
    EXPECT_EQ(run.outcome.exitCode, 0);
    // Nothing waited before the loop: its first wait was retrace 0, which completes no frame.
    EXPECT_EQ(run.outcome.frames, 0u);
}

TEST(KeyFilter, HeldEscFillsTheBufferAndOnlyOneKeystrokeIsTaken) {
    ByteKeys keys;
    keys.at(3, {0x01, 0x01, 0x01});  // a press and two repeats in one frame
    auto run = runShow(TestImage(), keys, 50);
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_EQ(run.outcome.keystrokesLeft, 2u);

    ByteKeys held;
    held.at(3, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                0x01, 0x01, 0x01, 0x01});
    run = runShow(TestImage(), held, 50);
    EXPECT_EQ(run.outcome.keystrokesLeft, 14u);  // the BIOS keeps 15; the show takes one
}

TEST(KeyFilter, KeysPressedDuringTheOutroReachTheBiosAfterTheFilterIsGone) {
    TestImage image;
    image.gradientPicture().effects(1, 1, 2);  // fade-out outro: 64 frames after the show
    const auto run = runShow(image, "esc@5,space@20,minus@30", 500);
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_EQ(run.outcome.frames, 6u + 64u);
    EXPECT_EQ(run.outcome.keystrokesLeft, 2u);
}

TEST(KeyFilter, IntroCannotBeCutShort) {
    TestImage image;
    image.gradientPicture().effects(1, 3, 1);  // tiles: 160 retraces
    const auto run = runShow(image, "esc@5", 1000);
    ASSERT_EQ(run.outcome.exitCode, 0);
    // Tile 1 before retrace 0, frames 0..158 during the tiles, then one loop pass.
    EXPECT_EQ(run.outcome.frames, 160u);
}

}  // namespace
}  // namespace retrace::test
