// The writers keep what the display showed: GIF and the lossless videos frame for frame and
// pixel for pixel, the lossy default with the right size, rate and count; failures leave no
// file under the requested name.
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
#include "host/record/recorder.hpp"
#include "host/record/video_writer.hpp"
#include "machine/vga.hpp"
#include "support/show_harness.hpp"

namespace retrace::host::record {
namespace {

namespace fs = std::filesystem;
using test::TestImage;
namespace field = player::content::field;

// Scratch folder made by mkdtemp under the system temporary directory and removed, with everything
// in it, when the object goes away.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "retrace-record-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Views the image's bytes as the fixed-size span that runPlan and planRecording take.
std::span<const std::uint8_t, player::content::kImageSize> bytesOf(const TestImage& image) {
    return std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size());
}

// A show whose frames differ: a gradient picture under a scrolling band with a colour cycle
// (the DAC changes, the memory does not), then an end screen.
TestImage busyImage() {
    TestImage image;
    image.gradientPicture().glyphs(16, 16).speed(3).bandAt(320 * 80);
    auto view = image.view();
    // Fills the first 16 × 320 bytes of the font sheet so glyphs differ: every seventh byte is
    // 200, the rest run from 40 to 52.
    for (std::size_t i = 0; i < 16 * 320; ++i) view.fontSheet()[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 200 : 40 + i % 13);
    image.script({0xFA, 10, 90, 1, 'A', 'B', 'C', 'D', 'E', 'F', 0xFC, 'G', 0xE7});
    // A two-byte end screen with its length word set to match, so the show ends on a screen that
    // differs from the picture.
    view.bytes()[field::kEndScreen] = 'X';
    view.bytes()[field::kEndScreen + 1] = 0x1F;
    view.setWord(field::kEndScreenLength, 2);
    return image;
}

// Source frames scaled to an output size.
std::vector<std::vector<std::uint8_t>> sourceFrames(const TestImage& image, const Plan& plan, OutputSize size) {
    // A frame sink that scales each completed frame and copies its width × height × 3 RGB24 bytes
    // out of the scaler into a vector of its own.
    class Keep final : public machine::FrameSink {
    public:
        explicit Keep(OutputSize s) : scaler(s), bytes(std::size_t(s.width()) * std::size_t(s.height()) * 3) {}
        void frameCompleted(const machine::Frame& frame) override {
            const std::uint8_t* p = scaler.scale(frame.rgb);
            frames.emplace_back(p, p + bytes);
        }
        FrameScaler scaler;
        std::size_t bytes;
        std::vector<std::vector<std::uint8_t>> frames;
    } keep(size);
    // The whole plan runs into the sink, so the kept frames are exactly the frames a writer would
    // receive.
    runPlan(bytesOf(image), plan, keep, nullptr);
    return keep.frames;
}

// One pass, at most the given number of frames and a 0.3 s hold, so recordings stay short.
Plan shortPlan(const TestImage& image, std::uint64_t frames) {
    ContentOptions o;
    o.passes = 1;
    o.frames = frames;
    o.holdSeconds = 0.3;
    return planRecording(bytesOf(image), o);
}

// finish follows the plan; the tests rely on it to put the file under its name, since nothing is
// there before.
void record(const TestImage& image, const Plan& plan, FrameWriter& writer) {
    runPlan(bytesOf(image), plan, writer, nullptr);
    writer.finish();
}

struct GifCase {
    const char* name;
    std::uint8_t start, intro, outro;
};

// Lets gtest name a case in failure messages by its name instead of its bytes.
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
    // Unlike shortPlan no frame count is set here, so the plan's own length decides how many
    // frames are compared.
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
    // FourByThree at factor 1 must give a 640×480 screen, which the canvas below assumes.
    ASSERT_EQ(gif->SHeight, 480);
    // The canvas starts black and is only ever painted over, as a GIF decoder composes images, and
    // is compared after each image.
    std::vector<std::uint8_t> canvas(640 * 480 * 3, 0);
    std::uint64_t step = 0;
    int transparentImages = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        // An image without a local colour map uses the global one; one of the two must exist.
        const ColorMapObject* map = im.ImageDesc.ColorMap != nullptr ? im.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        transparentImages += gcb.TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0;
        for (int y = 0; y < im.ImageDesc.Height; ++y) {
            for (int x = 0; x < im.ImageDesc.Width; ++x) {
                const int index = im.RasterBits[y * im.ImageDesc.Width + x];
                // giflib reports NO_TRANSPARENT_COLOR (-1) when an image has no transparent index,
                // which no index matches, so such an image paints every pixel.
                if (index == gcb.TransparentColor) continue;
                ASSERT_LT(index, map->ColorCount);
                const GifColorType colour = map->Colors[index];
                std::uint8_t* p = &canvas[(std::size_t(im.ImageDesc.Top + y) * 640 + std::size_t(im.ImageDesc.Left + x)) * 3];
                p[0] = colour.Red, p[1] = colour.Green, p[2] = colour.Blue;
            }
        }
        ASSERT_GT(gcb.DelayTime, 0);
        ASSERT_EQ(gcb.DelayTime % kGifDelayCs, 0);
        // An image lasts a whole number of 2-cs steps, and every step it covers must match the
        // display frame gifSourceFrame gives for it, so one image standing for several identical
        // frames is checked at each.
        for (int k = 0; k < gcb.DelayTime / kGifDelayCs; ++k, ++step) {
            const std::uint64_t source = gifSourceFrame(step);
            ASSERT_LT(source, frames.size());
            ASSERT_EQ(canvas, frames[source]) << "GIF step " << step << ", display frame " << source;
        }
    }
    // More than half the images must carry a transparent index, that is, be drawn over the canvas
    // left by the image before.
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
    // Two frames equal but for one byte, so the GIF holds one long still and then one change.
    std::vector<std::uint8_t> a(640 * 400 * 3, 10), b(640 * 400 * 3, 10);
    b[12345] = 200;
    const std::uint64_t steps = 70'000;  // 1,400 s at 2 cs a frame
    TempDir dir;
    const fs::path out = dir.path / "still.gif";
    {
        GifWriter writer(out, size);
        // Steps 0 to steps inclusive, steps + 1 frames in all, each stamped with the display frame
        // of its GIF step; only the last is b.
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
        // beforeLast is the time at which the last image, the change, starts.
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
        // By the table the estimate is bytes × total / done: 1,000,000 × 10,000 / 500 = 20 MB
        // warns, 500,000 at the same point is exactly 10 MB and does not, 100 of 10,000 is too
        // early, and all zeros gives no note.
        EXPECT_EQ(largeGifNote(c.bytes, c.done, c.total), c.note != nullptr ? c.note : "")
            << c.bytes << " bytes after " << c.done << " of " << c.total;
    }
}

// Every frame of a file decoded to RGB24, with the stream's rate and pixel aspect.
struct Decoded {
    int width = 0, height = 0;
    AVRational rate{0, 1};
    AVRational aspect{0, 1};
    std::string codec;
    std::vector<std::vector<std::uint8_t>> frames;
};

// Opens the file with libavformat and decodes stream 0; a file that will not open gives an empty
// Decoded, whose zero size and lack of frames fail every caller's checks.
Decoded decode(const fs::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    avformat_find_stream_info(format, nullptr);
    AVStream* st = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    d.width = ctx->width;
    d.height = ctx->height;
    d.rate = st->avg_frame_rate;
    // The stream's sample aspect is used when set, otherwise the one in the codec parameters.
    d.aspect = st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    d.codec = codec->name;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Drains every frame the decoder has ready and converts each to packed RGB24 at the stream's
    // size.
    const auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<std::uint8_t> rgb(std::size_t(d.width) * std::size_t(d.height) * 3);
            for (int y = 0; y < d.height; ++y) {
                for (int x = 0; x < d.width; ++x) {
                    std::uint8_t* o = &rgb[(std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * 3];
                    switch (frame->format) {
                        case AV_PIX_FMT_RGB24: std::memcpy(o, frame->data[0] + y * frame->linesize[0] + 3 * x, 3); break;
                        // Packed four-byte pixels stored blue, green, red, then an unused or alpha
                        // byte, so the first and third bytes swap places.
                        case AV_PIX_FMT_BGR0:
                        case AV_PIX_FMT_BGRA: {
                            const std::uint8_t* s = frame->data[0] + y * frame->linesize[0] + 4 * x;
                            o[0] = s[2], o[1] = s[1], o[2] = s[0];
                            break;
                        }
                        // FFmpeg's GBRP keeps its planes in the order green, blue, red, so plane 2
                        // is red and plane 1 is blue.
                        case AV_PIX_FMT_GBRP:
                            o[0] = frame->data[2][y * frame->linesize[2] + x];
                            o[1] = frame->data[0][y * frame->linesize[0] + x];
                            o[2] = frame->data[1][y * frame->linesize[1] + x];
                            break;
                        default:  // YUV 4:2:0: luma only, in every channel
                            o[0] = o[1] = o[2] = frame->data[0][y * frame->linesize[0] + x];
                            break;
                    }
                }
            }
            d.frames.push_back(std::move(rgb));
        }
    };
    // Frames are taken after every packet, so the decoder is not left holding output while more
    // input is sent.
    while (av_read_frame(format, pkt) >= 0) {
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        take();
    }
    // A null packet starts draining, so frames still held back by the decoder come out in the last
    // take.
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return d;
}

// The delays (numerator << 16 | denominator) of an APNG's frame control chunks.
std::vector<std::uint32_t> apngDelays(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d(std::istreambuf_iterator<char>(in), {});
    const auto be32 = [&d](std::size_t i) {
        return std::uint32_t{d[i]} << 24 | std::uint32_t{d[i + 1]} << 16 | std::uint32_t{d[i + 2]} << 8 | d[i + 3];
    };
    std::vector<std::uint32_t> delays;
    // Skips the 8-byte PNG signature; each chunk is a 4-byte length, a 4-byte type, its data and a
    // 4-byte CRC, hence 12 + length to the next one.
    for (std::size_t i = 8; i + 8 <= d.size();) {
        const std::uint32_t length = be32(i);
        // In fcTL the delay numerator and denominator are 16-bit fields 20 bytes into the data,
        // after sequence, width, height and both offsets, so one big-endian 32-bit read gives
        // numerator << 16 | denominator.
        if (std::memcmp(&d[i + 4], "fcTL", 4) == 0) delays.push_back(be32(i + 8 + 20));
        i += 12 + length;
    }
    return delays;
}

// Each case opens its writer through a factory, records the same 50-frame plan, decodes the file
// and compares it byte for byte with the display's frames scaled to that case's size.
TEST(Writers, LosslessFilesHoldEveryFramePixelForPixel) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 50);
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
        const auto frames = sourceFrames(image, plan, c.size);
        const fs::path out = dir.path / c.name;
        {
            auto writer = c.open(out, c.size);
            // The writer is destroyed at the end of the block, before decode opens the file, and
            // must leave nothing under the name until it finishes.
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
            // Every fcTL chunk must carry the display frame's delay, one per source frame.
            EXPECT_EQ(apngDelays(out), std::vector<std::uint32_t>(frames.size(), 500u << 16 | 35043u));
        } else {
            EXPECT_EQ(av_cmp_q(d.aspect, AVRational{c.size.sarNum(), c.size.sarDen()}), 0);
        }
        if (std::string_view(c.name) == "a.mp4") {  // Matroska counts in milliseconds
            EXPECT_EQ(av_cmp_q(d.rate, AVRational{kDisplayRateNum, kDisplayRateDen}), 0);
        }
        ASSERT_EQ(d.frames.size(), frames.size());
        // Stops at the first differing frame and names its index.
        for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(d.frames[i], frames[i]) << "frame " << i;
    }
}

// The default settings: h264 at the mp4 format's size, checked for size, exact display rate and
// frame count, and for luma only, since lossy pixels cannot match exactly.
TEST(VideoWriter, TheLossyDefaultKeepsSizeRateAndCountAndLooksLikeTheShow) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 40);
    // The expected frames are scaled to the size the mp4 format names, which the checks below
    // require to be 640×480.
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
            // BT.709 limited-range luma in 16.16 fixed point: the weights 0.2126, 0.7152 and
            // 0.0722 times 219/255 times 65536, plus 16 and a half for rounding.
            const int y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16;
            // decode copies the luma into every channel of a 4:2:0 frame, so the red byte is the
            // decoded luma.
            total += std::abs(y - d.frames[i][p]);
        }
        // The mean absolute luma difference per pixel must stay under 2 steps.
        EXPECT_LT(total / double(frames[i].size() / 3), 2.0) << "frame " << i;
    }
}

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
    // A missing parent folder fails when the writer is made, for GIF, video and raw alike.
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
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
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
            // The format comes from the extension, as the second argument is empty, and the writer
            // opens as the program would open it.
            auto writer = openWriter(requireFormat(out.string(), ""), out.string(), options);
            record(image, plan, *writer);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(out.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos) << e.what();
        }
        // No file may remain under any name, scratch files included; the streamed path is only
        // built when the check fails.
        EXPECT_TRUE(fs::is_empty(dir.path)) << fs::directory_iterator(dir.path)->path();
    }

    // PNG frames: a recording that fails part way leaves the earlier folder as it was, and
    // no new folder beside it.
    small.rlim_cur = 1024;  // less than one frame's PNG
    ::setrlimit(RLIMIT_FSIZE, &small);
    const fs::path frames = dir.path / "frames";
    fs::create_directories(frames);
    // A 7-byte file stands for an earlier recording's frame and must come through the failed
    // recording unchanged.
    std::ofstream(frames / "frame-000000.png") << "earlier";
    try {
        PngFolderWriter writer(frames);
        record(image, plan, writer);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are restored before the checks, so a failure below leaves the rest of the
    // run unlimited.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::file_size(frames / "frame-000000.png"), 7u);
    // Only the frames folder may sit in the scratch folder, so the failed recording left no folder
    // of its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Writers, RawAndPngFramesAreTheSameEveryTime) {
    const auto image = busyImage();
    const Plan plan = shortPlan(image, 20);
    TempDir dir;
    // Each run writes under its own names so both outputs can be compared afterwards.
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
    // Raw frames go out at the display's own frame size, one after another with nothing between
    // them.
    EXPECT_EQ(fs::file_size(dir.path / "0.rgb"), plan.total() * machine::Vga::kFrameBytes);
    for (std::uint64_t n = 0; n < plan.total(); ++n) {
        // With an empty folder framePath gives the bare file name, looked up under both run
        // folders.
        const auto name = PngFolderWriter::framePath("", n);
        EXPECT_EQ(read(dir.path / "png0" / name), read(dir.path / "png1" / name)) << n;
    }
}

}  // namespace
}  // namespace retrace::host::record
