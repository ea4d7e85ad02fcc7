/*
 * Shared helpers for the recording tests. They provide a temporary folder that removes itself, a
 * busy test image, short plans, and ways to run a plan into a writer or into a list of scaled
 * frames. They also read results back: video through libavformat and libavcodec into RGB frames,
 * and APNG frame delays from the fcTL chunks. sourceFrames gives the frames a writer should have
 * received, so tests can compare a decoded file with it frame by frame.
 */
#include "host/record/record_fixtures.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/record/recorder.hpp"

namespace retrace::host::record {

namespace fs = std::filesystem;
namespace field = player::content::field;

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string; on
    // success it returns that same buffer.
    std::string pattern = (fs::temp_directory_path() / "retrace-record-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload of remove_all keeps the destructor from throwing if removal fails.
    fs::remove_all(path, ec);
}

std::span<const std::uint8_t, player::content::kImageSize> bytesOf(const test::TestImage& image) {
    // The span has a fixed extent, so the image's byte count must equal kImageSize.
    return std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size());
}

test::TestImage busyImage() {
    test::TestImage image;
    image.gradientPicture().glyphs(16, 16).speed(3).bandAt(320 * 80);
    auto view = image.view();
    // Every seventh byte is 200 and the others are 40 + i%13, so glyphs have varied pixels rather
    // than a flat fill.
    for (std::size_t i = 0; i < 16 * 320; ++i) view.fontSheet()[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 200 : 40 + i % 13);
    image.script({0xFA, 10, 90, 1, 'A', 'B', 'C', 'D', 'E', 'F', 0xFC, 'G', 0xE7});
    view.bytes()[field::kEndScreen] = 'X';
    view.bytes()[field::kEndScreen + 1] = 0x1F;
    // The length counts bytes: 2 covers the one character and its attribute written just above.
    view.setWord(field::kEndScreenLength, 2);
    return image;
}

std::vector<std::vector<std::uint8_t>> sourceFrames(const test::TestImage& image, const Plan& plan, OutputSize size) {
    class Keep final : public machine::FrameSink {
    public:
        // The frame size in bytes is width*height*3; for example, four-by-three at scale 1 gives
        // 640*480*3 = 921600.
        explicit Keep(OutputSize s) : scaler(s), bytes(std::size_t(s.width()) * std::size_t(s.height()) * 3) {}
        void frameCompleted(const machine::Frame& frame) override {
            const std::uint8_t* p = scaler.scale(frame.rgb);
            // The pixels are copied at once, because the returned pointer may be the source
            // frame's own pixels (as with the default size).
            frames.emplace_back(p, p + bytes);
        }
        FrameScaler scaler;
        std::size_t bytes;
        std::vector<std::vector<std::uint8_t>> frames;
    } keep(size);
    runPlan(bytesOf(image), plan, keep, nullptr);
    return keep.frames;
}

Plan shortPlan(const test::TestImage& image, std::uint64_t frames) {
    ContentOptions o;
    o.passes = 1;
    o.frames = frames;
    o.holdSeconds = 0.3;
    return planRecording(bytesOf(image), o);
}

void record(const test::TestImage& image, const Plan& plan, FrameWriter& writer) {
    runPlan(bytesOf(image), plan, writer, nullptr);
    // finish is called only after the whole plan has run, so the writer completes its file with
    // every frame already given to it.
    writer.finish();
}

Decoded decode(const fs::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    // If the file cannot be opened, the returned Decoded is left empty, so the caller's
    // comparisons fail instead of crashing here.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    avformat_find_stream_info(format, nullptr);
    // Only the first stream is read; the recordings these tests decode are expected to hold a
    // single video stream.
    AVStream* st = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    d.width = ctx->width;
    d.height = ctx->height;
    d.rate = st->avg_frame_rate;
    // The stream's sample aspect ratio is used when it is set (numerator non-zero); otherwise the
    // codec parameters' value is used.
    d.aspect = st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    d.codec = codec->name;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take = [&] {
        // A single packet can yield zero or several frames, so the loop drains every frame that is
        // ready.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<std::uint8_t> rgb(std::size_t(d.width) * std::size_t(d.height) * 3);
            for (int y = 0; y < d.height; ++y) {
                for (int x = 0; x < d.width; ++x) {
                    std::uint8_t* o = &rgb[(std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * 3];
                    switch (frame->format) {
                        // linesize is the row stride, which may exceed width*3, so rows are
                        // addressed through it rather than through the width.
                        case AV_PIX_FMT_RGB24: std::memcpy(o, frame->data[0] + y * frame->linesize[0] + 3 * x, 3); break;
                        case AV_PIX_FMT_BGR0:
                        case AV_PIX_FMT_BGRA: {
                            const std::uint8_t* s = frame->data[0] + y * frame->linesize[0] + 4 * x;
                            // Pixels are four bytes in blue, green, red order; the fourth byte is
                            // skipped and the first three are reversed into RGB.
                            o[0] = s[2], o[1] = s[1], o[2] = s[0];
                            break;
                        }
                        // In planar GBR, plane 0 holds green, plane 1 blue and plane 2 red, hence
                        // the crossed indices.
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
    while (av_read_frame(format, pkt) >= 0) {
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        take();
    }
    // Sending a null packet flushes the decoder, so the final take collects frames it was still
    // holding back.
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return d;
}

std::vector<std::uint32_t> apngDelays(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d(std::istreambuf_iterator<char>(in), {});
    const auto be32 = [&d](std::size_t i) {
        return std::uint32_t{d[i]} << 24 | std::uint32_t{d[i + 1]} << 16 | std::uint32_t{d[i + 2]} << 8 | d[i + 3];
    };
    std::vector<std::uint32_t> delays;
    // Scanning starts after the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte
    // type, the data and a 4-byte CRC, hence the step of 12 + length.
    for (std::size_t i = 8; i + 8 <= d.size();) {
        const std::uint32_t length = be32(i);
        // In fcTL data, the sequence number, width, height and x and y offsets take 4 bytes each,
        // so the delay numerator begins 20 bytes in.
        if (std::memcmp(&d[i + 4], "fcTL", 4) == 0) delays.push_back(be32(i + 8 + 20));
        i += 12 + length;
    }
    return delays;
}

}  // namespace retrace::host::record
