// The writers, opened by format as record opens them, keep what the display showed: the
// lossless files frame for frame and pixel for pixel; failures leave no file under the
// requested name; raw and PNG frames are the same every time.
#include <gif_lib.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/record/apng_writer.hpp"
#include "host/record/frame_writers.hpp"
#include "host/record/gif_writer.hpp"
#include "host/record/rates.hpp"
#include "host/record/record_fixtures.hpp"
#include "host/record/recorder.hpp"
#include "host/record/video_writer.hpp"
#include "machine/vga.hpp"
#include "support/show_harness.hpp"

namespace retrace::host::record {
namespace {

namespace fs = std::filesystem;

TEST(Writers, LosslessFilesHoldEveryFramePixelForPixel) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 50);
    // Returns a factory for one container; every video case sets lossless, so the MP4 case checks
    // lossless h264 rather than the lossy default.
    const auto video = [](Container container) {
        return [container](const fs::path& out, OutputSize size) -> std::unique_ptr<FrameWriter> {
            VideoSettings settings;
            settings.container = container;
            settings.size = size;
            settings.lossless = true;
            return std::make_unique<VideoWriter>(out, settings);
        };
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<FrameWriter>(const fs::path&, OutputSize)> open;
        OutputSize size;
        const char* codec;
    } cases[] = {
        {"a.mkv", video(Container::Matroska), {Shape::Exact, 1}, "ffv1"},
        {"a.mp4", video(Container::Mp4), {Shape::Exact, 1}, "h264"},
        {"a.apng", [](const fs::path& out, OutputSize size) { return std::make_unique<ApngWriter>(out, size); },
         {Shape::Exact, 1}, "apng"},
        {"b.apng", [](const fs::path& out, OutputSize size) { return std::make_unique<ApngWriter>(out, size); },
         {Shape::FourByThree, 2}, "apng"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected frames come from a separate run of the same plan through a keeping sink, so
        // they depend only on the image, the plan and the output size.
        const auto frames = sourceFrames(image, plan, c.size);
        const fs::path out = dir.path / c.name;
        {
            // The writer lives in its own block so it is destroyed before decode opens the file,
            // and the check before record means nothing may appear under the name until the writer
            // finishes.
            auto writer = c.open(out, c.size);
            EXPECT_FALSE(fs::exists(out));
            record(image, plan, *writer);
        }
        const Decoded d = decode(out);
        EXPECT_EQ(d.codec, c.codec);
        EXPECT_EQ(d.width, c.size.width());
        EXPECT_EQ(d.height, c.size.height());
        if (std::string_view(c.codec) == "apng") {
            // pHYs holds pixels per unit across and down (FFmpeg reads them as its aspect);
            // every frame's delay is 500/35043 s.
            EXPECT_EQ(av_cmp_q(d.aspect, AVRational{int(c.size.physX()), int(c.size.physY())}), 0);
            // One delay per source frame: a dropped or merged frame shows up as a length mismatch,
            // a wrong timing as a value mismatch.
            EXPECT_EQ(apngDelays(out), std::vector<std::uint32_t>(frames.size(), 500u << 16 | 35043u));
        } else {
            EXPECT_EQ(av_cmp_q(d.aspect, AVRational{c.size.sarNum(), c.size.sarDen()}), 0);
        }
        if (std::string_view(c.name) == "a.mp4") {  // Matroska counts in milliseconds
            // The MP4 stream's average rate must equal the display rate exactly as a fraction,
            // which av_cmp_q compares without rounding.
            EXPECT_EQ(av_cmp_q(d.rate, AVRational{kDisplayRateNum, kDisplayRateDen}), 0);
        }
        ASSERT_EQ(d.frames.size(), frames.size());
        // ASSERT stops at the first differing frame and names its index, rather than reporting
        // every later frame too.
        for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(d.frames[i], frames[i]) << "frame " << i;
    }
}

// Construction alone must fail: an unknown encoder name and a parent folder that does not exist
// each throw InputError before anything is written, so the scratch folder stays empty.
TEST(Writers, AMissingEncoderOrFolderIsOneClearErrorAndLeavesNoFile) {
    TempDir dir;
    VideoSettings settings;
    settings.codec = "no-such-encoder";
    try {
        VideoWriter writer(dir.path / "a.mp4", settings);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("no video encoder 'no-such-encoder'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(GifWriter(dir.path / "missing" / "a.gif", OutputSize{}), InputError);
    EXPECT_THROW(VideoWriter(dir.path / "missing" / "a.mkv", VideoSettings{}), InputError);
    EXPECT_THROW(RawFrameWriter(dir.path / "missing" / "a.rgb"), InputError);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(Writers, AFailedWriteLeavesNoFileUnderAnyName) {
    // A file size limit makes writes fail part way, as a full disk does.
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 30);
    TempDir dir;
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Ignoring SIGXFSZ makes a write past the file size limit return an error instead of ending
    // the test process, so each writer meets it as an ordinary failed write.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (const char* name : {"a.rgb", "a.gif", "a.mkv", "a.apng"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir.path / name;
        OutputOptions options;
        options.lossless = true;
        try {
            // requireFormat picks the format from the extension, as the second argument is empty,
            // and openWriter opens that writer with lossless set.
            auto writer = openWriter(requireFormat(out.string(), ""), out.string(), options);
            record(image, plan, *writer);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(out.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos) << e.what();
        }
        // Neither the named file nor any scratch file may be left; the streamed path is only built
        // when the check fails.
        EXPECT_TRUE(fs::is_empty(dir.path)) << fs::directory_iterator(dir.path)->path();
    }

    // PNG frames: a recording that fails part way leaves the earlier folder as it was, and
    // no new folder beside it.
    small.rlim_cur = 1024;  // less than one frame's PNG
    ::setrlimit(RLIMIT_FSIZE, &small);
    const fs::path frames = dir.path / "frames";
    fs::create_directories(frames);
    std::ofstream(frames / "frame-000000.png") << "earlier";
    try {
        PngFolderWriter writer(frames);
        record(image, plan, writer);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are restored before the checks below, so a failed expectation cannot leave
    // the rest of the run limited.
    std::signal(SIGXFSZ, previous);
    // The folder still holds only the earlier frame, still its 7 bytes, and the scratch folder
    // holds only that folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::file_size(frames / "frame-000000.png"), 7u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// Each run writes under its own names so the two can be compared byte for byte afterwards.
TEST(Writers, RawAndPngFramesAreTheSameEveryTime) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 20);
    TempDir dir;
    for (int run = 0; run < 2; ++run) {
        RawFrameWriter raw(dir.path / fmt::format("{}.rgb", run));
        record(image, plan, raw);
        PngFolderWriter png(dir.path / fmt::format("png{}", run));
        record(image, plan, png);
    }
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir.path / "0.rgb"), read(dir.path / "1.rgb"));
    // The raw file holds every planned frame at the display's own frame size, with nothing between
    // frames.
    EXPECT_EQ(fs::file_size(dir.path / "0.rgb"), plan.total() * machine::Vga::kFrameBytes);
    for (std::uint64_t n = 0; n < plan.total(); ++n) {
        // An empty folder gives the bare frame file name, which is then looked up under both run
        // folders.
        const auto name = PngFolderWriter::framePath("", n);
        EXPECT_EQ(read(dir.path / "png0" / name), read(dir.path / "png1" / name)) << n;
    }
}

}  // namespace
}  // namespace retrace::host::record
