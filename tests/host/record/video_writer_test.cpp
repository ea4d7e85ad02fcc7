// The lossy video's 4:2:0 frames made from palette indices are the display's frames as a
// pixel-by-pixel BT.709 conversion gives them, at every size; the same show makes the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/record/plan.hpp"
#include "host/record/rates.hpp"
#include "host/record/record_fixtures.hpp"
#include "host/record/recorder.hpp"
#include "host/record/video_writer.hpp"
#include "machine/vga.hpp"
#include "support/show_harness.hpp"

namespace retrace::host::record {
namespace {

namespace fs = std::filesystem;

struct Planes {
    explicit Planes(OutputSize size)
        : width(size.width()), height(size.height()), y(std::size_t(width) * std::size_t(height)),
          u(y.size() / 4), v(y.size() / 4) {}
    int width, height;
    std::vector<std::uint8_t> y, u, v;
};

// BT.709, limited range, in floating point from the scaled RGB24 frame: luma of each pixel,
// chroma of the mean colour of each 2x2 block.
Planes reference(const std::uint8_t* rgb, OutputSize size) {
    Planes p(size);
    const auto at = [&](int x, int y, int c) { return double(rgb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3 + std::size_t(c)]); };
    const auto luma = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            p.y[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] =
                static_cast<std::uint8_t>(std::lround(16 + 219 * luma(at(x, y, 0), at(x, y, 1), at(x, y, 2)) / 255));
        }
    }
    for (int y = 0; y < p.height / 2; ++y) {
        for (int x = 0; x < p.width / 2; ++x) {
            double mean[3] = {};
            for (int c = 0; c < 3; ++c) {
                mean[c] = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) / 4;
            }
            const double l = luma(mean[0], mean[1], mean[2]);
            const std::size_t i = std::size_t(y) * std::size_t(p.width / 2) + std::size_t(x);
            p.u[i] = static_cast<std::uint8_t>(std::lround(128 + 224 * (mean[2] - l) / 1.8556 / 255));
            p.v[i] = static_cast<std::uint8_t>(std::lround(128 + 224 * (mean[0] - l) / 1.5748 / 255));
        }
    }
    return p;
}

// The largest difference between two planes, with where it is.
std::string worst(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int& most) {
    most = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d > most) most = d, where = i;
    }
    return "at (" + std::to_string(where % std::size_t(width)) + ", " + std::to_string(where / std::size_t(width)) +
           "): " + std::to_string(a[where]) + " against " + std::to_string(b[where]);
}

void setCrtc(machine::Vga& vga, std::uint8_t index, std::uint8_t value) {
    vga.writeCrtcIndex(index);
    vga.writeCrtcData(value);
}

struct DisplayCase {
    const char* name;
    std::uint16_t startAddress;  // in 4-byte units, as the CRTC counts
    std::uint16_t lineCompare;   // 1023: no split
};

// Random pixels and colours, shown from a start address and split at a line compare as the
// slides do: the lines under an odd line compare pair up across the split, and a start address
// near the top of memory wraps around it.
TEST(IndexedToYuv, MatchesAPixelByPixelConversionWithinOneStep) {
    const DisplayCase displays[] = {
        {"whole", 0, 1023},
        {"split_at_odd_line", 4000, 201},
        {"split_at_even_line", 80, 96},
        {"wrapping_start", 65500, 1023},
    };
    const OutputSize sizes[] = {{Shape::Exact, 1}, {Shape::FourByThree, 1}, {Shape::Exact, 2}, {Shape::FourByThree, 3}};
    std::mt19937 random(14);
    auto vga = std::make_unique<machine::Vga>();
    vga->setMode(machine::Vga::kModeGraphics, true);
    std::vector<std::uint8_t> rgb(machine::Vga::kFrameBytes + 8);
    IndexedFrame frame;
    for (const OutputSize size : sizes) {
        IndexedToYuv convert(size);  // one converter for every frame: its tables follow the DAC
        for (const auto& d : displays) {
            SCOPED_TRACE(testing::Message() << d.name << " at " << size.width() << "x" << size.height());
            for (auto& b : vga->videoMemory()) b = static_cast<std::uint8_t>(random());
            for (int c = 0; c < 256; ++c) {
                vga->setDacRegister(std::uint8_t(c), std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
            }
            setCrtc(*vga, 0x0C, std::uint8_t(d.startAddress >> 8));
            setCrtc(*vga, 0x0D, std::uint8_t(d.startAddress));
            vga->latchStartAddress();
            setCrtc(*vga, 0x18, std::uint8_t(d.lineCompare));
            setCrtc(*vga, 0x07, std::uint8_t((d.lineCompare >> 8 & 1) << 4));
            setCrtc(*vga, 0x09, std::uint8_t((d.lineCompare >> 9 & 1) << 6));
            ASSERT_EQ(vga->lineCompare(), d.lineCompare);

            ASSERT_TRUE(captureIndexed(*vga, frame));
            Planes ours(size);
            convert.convert(frame, {ours.y.data(), ours.u.data(), ours.v.data()}, {ours.width, ours.width / 2, ours.width / 2});
            vga->scanOut(rgb.data(), 0);
            FrameScaler scaler(size);
            const Planes theirs = reference(scaler.scale(rgb.data()), size);
            int most = 0;
            const std::string yAt = worst(ours.y, theirs.y, ours.width, most);
            EXPECT_LE(most, 1) << "Y " << yAt;
            const std::string uAt = worst(ours.u, theirs.u, ours.width / 2, most);
            EXPECT_LE(most, 1) << "U " << uAt;
            const std::string vAt = worst(ours.v, theirs.v, ours.width / 2, most);
            EXPECT_LE(most, 1) << "V " << vAt;
        }
    }
}

TEST(IndexedToYuv, TextModeIsNotTakenAsIndices) {
    auto vga = std::make_unique<machine::Vga>();
    vga->setMode(machine::Vga::kModeText, true);
    IndexedFrame frame;
    EXPECT_FALSE(captureIndexed(*vga, frame));
}

std::vector<char> bytesOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// x264 runs several frame threads; the file is the same on every run, Matroska too. The show
// ends on its text screen, which the writer takes as RGB.
TEST(VideoWriter, TheSameShowMakesTheSameBytes) {
    test::TestImage image;
    image.gradientPicture().glyphs(16, 16).speed(3).bandAt(320 * 80).effects(1, 3, 4);
    image.script({0xFA, 10, 90, 1, 'A', 'B', 'C', 0xE7});
    const std::span<const std::uint8_t, player::content::kImageSize> bytes(image.bytes().data(), image.bytes().size());
    ContentOptions o;
    o.passes = 1;
    o.frames = 120;
    o.holdSeconds = 0.2;
    const Plan plan = planRecording(bytes, o);
    std::string pattern = (fs::temp_directory_path() / "retrace-video-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    for (const Container container : {Container::Mp4, Container::Matroska}) {
        std::vector<std::vector<char>> runs;
        for (int run = 0; run < 2; ++run) {
            const fs::path out = dir / (container == Container::Mp4 ? "a.mp4" : "a.mkv");
            VideoSettings settings;
            settings.container = container;
            VideoWriter writer(out, settings);
            runPlan(bytes, plan, writer, nullptr);
            writer.finish();
            runs.push_back(bytesOfFile(out));
        }
        EXPECT_GT(runs[0].size(), 1000u);
        EXPECT_TRUE(runs[0] == runs[1]) << (container == Container::Mp4 ? "MP4" : "Matroska") << ": " << runs[0].size()
                                        << " and " << runs[1].size() << " bytes";
    }
    fs::remove_all(dir);
}

TEST(VideoWriter, TheLossyDefaultKeepsSizeRateAndCountAndLooksLikeTheShow) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 40);
    const OutputSize size = formatNamed("mp4")->size;
    const auto frames = sourceFrames(image, plan, size);
    TempDir dir;
    const fs::path out = dir.path / "a.mp4";
    {
        VideoWriter writer(out, VideoSettings{});
        record(image, plan, writer);
    }
    const Decoded d = decode(out);
    EXPECT_EQ(d.codec, "h264");
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(av_cmp_q(d.rate, AVRational{kDisplayRateNum, kDisplayRateDen}), 0);
    ASSERT_EQ(d.frames.size(), frames.size());
    // Luma within a few steps of the BT.709 luma of the source, on average.
    for (std::size_t i = 0; i < frames.size(); i += 13) {
        double total = 0;
        for (std::size_t p = 0; p < frames[i].size(); p += 3) {
            const int r = frames[i][p], g = frames[i][p + 1], b = frames[i][p + 2];
            const int y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16;
            total += std::abs(y - d.frames[i][p]);
        }
        EXPECT_LT(total / double(frames[i].size() / 3), 2.0) << "frame " << i;
    }
}

}  // namespace
}  // namespace retrace::host::record
