// A GIF shows, at every fiftieth of a second, the frame the display shows then.
#include "host/record/gif_writer.hpp"

#include <gif_lib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/record/record_fixtures.hpp"
#include "host/record/rates.hpp"
#include "host/record/recorder.hpp"
#include "machine/vga.hpp"

namespace retrace::host::record {
namespace {

namespace fs = std::filesystem;
namespace field = player::content::field;

struct GifCase {
    const char* name;
    std::uint8_t start, intro, outro;
};

void PrintTo(const GifCase& c, std::ostream* os) { *os << c.name; }

class GifFrames : public testing::TestWithParam<GifCase> {};

// Every 2-cs step of the GIF, drawn as a decoder draws it (each image over the last, its
// transparent pixels leaving what was there), is the frame the display showed then: through
// the fades (every colour changes at once), tiles, slides, the colour cycle and the end screen.
TEST_P(GifFrames, EveryFiftiethOfASecondShowsTheFrameTheDisplayShowsThen) {
    const auto& c = GetParam();
    auto image = busyImage();
    image.effects(c.start, c.intro, c.outro);
    image.view().setWord(field::kIntroSlideSpeed, 25);
    image.view().setWord(field::kOutroSlideSpeed, 40);
    ContentOptions o;
    o.passes = 1;
    o.holdSeconds = 0.3;
    const Plan plan = planRecording(bytesOf(image), o);
    const OutputSize size{Shape::FourByThree, 1};
    const auto frames = sourceFrames(image, plan, size);
    ASSERT_GT(frames.size(), 40u);
    TempDir dir;
    const fs::path out = dir.path / "show.gif";
    {
        GifWriter writer(out, size);
        EXPECT_FALSE(fs::exists(out));  // nothing under the name until finished
        record(image, plan, writer);
    }

    int error = 0;
    GifFileType* gif = DGifOpenFileName(out.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->SWidth, 640);
    ASSERT_EQ(gif->SHeight, 480);
    std::vector<std::uint8_t> canvas(640 * 480 * 3, 0);
    std::uint64_t step = 0;
    int transparentImages = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap != nullptr ? im.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        transparentImages += gcb.TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0;
        for (int y = 0; y < im.ImageDesc.Height; ++y) {
            for (int x = 0; x < im.ImageDesc.Width; ++x) {
                const int index = im.RasterBits[y * im.ImageDesc.Width + x];
                if (index == gcb.TransparentColor) continue;
                ASSERT_LT(index, map->ColorCount);
                const GifColorType colour = map->Colors[index];
                std::uint8_t* p = &canvas[(std::size_t(im.ImageDesc.Top + y) * 640 + std::size_t(im.ImageDesc.Left + x)) * 3];
                p[0] = colour.Red, p[1] = colour.Green, p[2] = colour.Blue;
            }
        }
        ASSERT_GT(gcb.DelayTime, 0);
        ASSERT_EQ(gcb.DelayTime % kGifDelayCs, 0);
        for (int k = 0; k < gcb.DelayTime / kGifDelayCs; ++k, ++step) {
            const std::uint64_t source = gifSourceFrame(step);
            ASSERT_LT(source, frames.size());
            ASSERT_EQ(canvas, frames[source]) << "GIF step " << step << ", display frame " << source;
        }
    }
    EXPECT_GT(transparentImages, gif->ImageCount / 2);
    // The GIF lasts as long as the recording, to within one of its frames.
    EXPECT_EQ(step, (frames.size() * 25000 + 35043 - 1) / 35043);
    DGifCloseFile(gif, &error);
}

INSTANTIATE_TEST_SUITE_P(Effects, GifFrames,
                         testing::Values(GifCase{"fades", 2, 2, 2}, GifCase{"tiles_in_slide_out", 1, 3, 4},
                                         GifCase{"slide_in_tiles_out", 1, 4, 3}),
                         [](const testing::TestParamInfo<GifCase>& p) { return std::string(p.param.name); });

// A still longer than the 65,535 cs a GIF delay holds (a long --hold) lasts as long as it
// should: the frames' delays add up to the recording's length, none under 2 cs.
TEST(GifWriter, AStillLongerThanOneDelayKeepsItsLength) {
    const OutputSize size{};  // 640x400: frames go in as they are
    std::vector<std::uint8_t> a(640 * 400 * 3, 10), b(640 * 400 * 3, 10);
    b[12345] = 200;
    const std::uint64_t steps = 70'000;  // 1,400 s at 2 cs a frame
    TempDir dir;
    const fs::path out = dir.path / "still.gif";
    {
        GifWriter writer(out, size);
        for (std::uint64_t k = 0; k <= steps; ++k) {
            writer.frameCompleted(machine::Frame{gifSourceFrame(k), k == steps ? b.data() : a.data(), nullptr});
        }
        writer.finish();
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(out.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    std::uint64_t total = 0, beforeLast = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_GE(gcb.DelayTime, kGifDelayCs);
        if (i + 1 == gif->ImageCount) beforeLast = total;
        total += static_cast<std::uint64_t>(gcb.DelayTime);
    }
    EXPECT_EQ(beforeLast, steps * kGifDelayCs);  // the change shows when it happened
    EXPECT_EQ(total, (steps + 1) * kGifDelayCs);
    EXPECT_EQ(gif->ImageCount, 4);  // 140,000 cs of the still in three stretches, then the change
    DGifCloseFile(gif, &error);
}

// The progress line warns of a large GIF from an estimate of the whole file, not from what
// is written so far, and not from the first few frames, whose size says little.
TEST(GifWriter, WarnsOfALargeGifFromTheEstimatedWhole) {
    struct Case {
        std::uint64_t bytes, done, total;
        const char* note;  // nullptr: no note
    };
    const Case cases[] = {
        {1'000'000, 100, 10'000, nullptr},  // too early for an estimate
        {1'000'000, 500, 10'000, "GIF about 20 MB: --seconds S or --size exact make it smaller"},
        {500'000, 500, 10'000, nullptr},  // exactly the limit is fine
        {12'000'000, 1'000, 1'000, "GIF about 12 MB: --seconds S or --size exact make it smaller"},
        {0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(largeGifNote(c.bytes, c.done, c.total), c.note != nullptr ? c.note : "")
            << c.bytes << " bytes after " << c.done << " of " << c.total;
    }
}

}  // namespace
}  // namespace retrace::host::record
