#include "host/record/video_writer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/record/ffmpeg_library.hpp"
#include "host/record/rates.hpp"
#include "machine/vga.hpp"

namespace retrace::host::record {
namespace {

std::string avError(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    ffmpeg().av_strerror(code, text.data(), text.size());
    return text.data();
}

const char* muxerName(Container c) {
    switch (c) {
        case Container::Mp4: return "mp4";
        case Container::Matroska: return "matroska";
        case Container::WebM: return "webm";
    }
    return "mp4";
}

// BT.709, limited range, 16-bit fixed point.
struct Yuv {
    std::uint8_t y, u, v;
};
inline int lumaOf(int r, int g, int b) { return (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16; }
inline int cbOf(int r, int g, int b) { return (-6596 * r - 22189 * g + 28785 * b + (128 << 16) + 32768) >> 16; }
inline int crOf(int r, int g, int b) { return (28785 * r - 26146 * g - 2639 * b + (128 << 16) + 32768) >> 16; }

// The pixel formats this writer fills, in order of preference for an encoder that takes several:
// 4:2:0 for lossy video (what every player decodes), RGB for lossless.
constexpr std::array<AVPixelFormat, 5> kLossyOrder = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24,
                                                      AV_PIX_FMT_BGR0, AV_PIX_FMT_GBRP};
constexpr std::array<AVPixelFormat, 5> kLosslessOrder = {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR0, AV_PIX_FMT_GBRP,
                                                         AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P};

bool takes(const AVCodec* codec, AVPixelFormat fmt) {
    if (codec->pix_fmts == nullptr) return false;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == fmt) return true;
    }
    return false;
}

void fillFrame(AVFrame* f, const std::uint8_t* rgb, int w, int h) {
    const auto stride = static_cast<std::size_t>(w) * 3;
    switch (f->format) {
        case AV_PIX_FMT_RGB24:
            for (int y = 0; y < h; ++y) std::memcpy(f->data[0] + y * f->linesize[0], rgb + y * stride, stride);
            break;
        case AV_PIX_FMT_BGR0:
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* s = rgb + y * stride;
                std::uint8_t* d = f->data[0] + y * f->linesize[0];
                for (int x = 0; x < w; ++x, s += 3, d += 4) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = 0;
                }
            }
            break;
        case AV_PIX_FMT_GBRP:
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* s = rgb + y * stride;
                std::uint8_t* g = f->data[0] + y * f->linesize[0];
                std::uint8_t* b = f->data[1] + y * f->linesize[1];
                std::uint8_t* r = f->data[2] + y * f->linesize[2];
                for (int x = 0; x < w; ++x, s += 3) {
                    g[x] = s[1];
                    b[x] = s[2];
                    r[x] = s[0];
                }
            }
            break;
        case AV_PIX_FMT_YUV444P:
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* s = rgb + y * stride;
                for (int x = 0; x < w; ++x, s += 3) {
                    f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(lumaOf(s[0], s[1], s[2]));
                    f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(cbOf(s[0], s[1], s[2]));
                    f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(crOf(s[0], s[1], s[2]));
                }
            }
            break;
        default:  // YUV420P; the sizes are even. Chroma is the mean of each 2x2 block.
            for (int y = 0; y < h; y += 2) {
                const std::uint8_t* s0 = rgb + y * stride;
                const std::uint8_t* s1 = s0 + stride;
                std::uint8_t* y0 = f->data[0] + y * f->linesize[0];
                std::uint8_t* y1 = y0 + f->linesize[0];
                std::uint8_t* u = f->data[1] + (y / 2) * f->linesize[1];
                std::uint8_t* v = f->data[2] + (y / 2) * f->linesize[2];
                for (int x = 0; x < w; x += 2, s0 += 6, s1 += 6) {
                    y0[x] = static_cast<std::uint8_t>(lumaOf(s0[0], s0[1], s0[2]));
                    y0[x + 1] = static_cast<std::uint8_t>(lumaOf(s0[3], s0[4], s0[5]));
                    y1[x] = static_cast<std::uint8_t>(lumaOf(s1[0], s1[1], s1[2]));
                    y1[x + 1] = static_cast<std::uint8_t>(lumaOf(s1[3], s1[4], s1[5]));
                    const int r = s0[0] + s0[3] + s1[0] + s1[3];
                    const int g = s0[1] + s0[4] + s1[1] + s1[4];
                    const int b = s0[2] + s0[5] + s1[2] + s1[5];
                    u[x / 2] = static_cast<std::uint8_t>((-6596 * r - 22189 * g + 28785 * b + (512 << 16) + 131072) >> 18);
                    v[x / 2] = static_cast<std::uint8_t>((28785 * r - 26146 * g - 2639 * b + (512 << 16) + 131072) >> 18);
                }
            }
            break;
    }
}

// The DAC's 6-bit values as the scan-out widens them to 8 bits.
constexpr int widen(std::uint8_t v) { return (v << 2) | (v >> 4); }

}  // namespace

bool captureIndexed(const machine::Vga& vga, IndexedFrame& out) {
    if (vga.mode() != machine::Vga::kModeGraphics) return false;
    constexpr std::uint32_t kMask = machine::Vga::kVideoMemorySize - 1;
    constexpr auto kWidth = static_cast<std::uint32_t>(IndexedFrame::kWidth);
    static_assert(kWidth == 320 && IndexedFrame::kLines == machine::Vga::kFrameHeight);
    const auto memory = vga.videoMemory();
    for (std::uint32_t y = 0; y < IndexedFrame::kLines; ++y) {
        const std::uint32_t source = vga.graphicsLineAddress(y);
        std::uint8_t* line = out.pixels.data() + std::size_t{kWidth} * y;
        if (source + kWidth <= memory.size()) {
            std::memcpy(line, memory.data() + source, kWidth);
        } else {
            for (std::uint32_t x = 0; x < kWidth; ++x) line[x] = memory[(source + x) & kMask];
        }
    }
    out.dac = vga.dac();
    return true;
}

IndexedToYuv::IndexedToYuv(OutputSize size) : size_(size) {
    const int h = size_.height();
    rowLine_.resize(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rowLine_[static_cast<std::size_t>(y)] = y * IndexedFrame::kLines / h;
}

void IndexedToYuv::usePalette(const machine::DacPalette& dac) {
    if (havePalette_ && dac == dac_) return;
    dac_ = dac;
    havePalette_ = true;
    for (std::size_t c = 0; c < 256; ++c) {
        const int r = widen(dac[3 * c]), g = widen(dac[3 * c + 1]), b = widen(dac[3 * c + 2]);
        luma_[c] = static_cast<std::uint8_t>(lumaOf(r, g, b));
        lumaPair_[c] = static_cast<std::uint16_t>(luma_[c] * 0x101);
        cb_[c] = static_cast<std::uint8_t>(cbOf(r, g, b));
        cr_[c] = static_cast<std::uint8_t>(crOf(r, g, b));
        cbPart_[c] = -6596 * r - 22189 * g + 28785 * b;
        crPart_[c] = 28785 * r - 26146 * g - 2639 * b;
    }
}

namespace {

// Fills count bytes from out on with value; the common widths as one store.
inline void fillRun(std::uint8_t* out, std::uint8_t value, int count) {
    switch (count) {
        case 1: *out = value; break;
        case 2: {
            const auto pair = static_cast<std::uint16_t>(value * 0x101u);
            std::memcpy(out, &pair, 2);
            break;
        }
        case 4: {
            const std::uint32_t four = value * 0x01010101u;
            std::memcpy(out, &four, 4);
            break;
        }
        default: std::fill_n(out, count, value); break;
    }
}

}  // namespace

void IndexedToYuv::convert(const IndexedFrame& frame, const std::array<std::uint8_t*, 3>& planes,
                           const std::array<int, 3>& strides) {
    usePalette(frame.dac);
    constexpr int kWidth = IndexedFrame::kWidth;
    const int n = size_.scale;  // output pixels across per display pixel, halved
    const auto width = static_cast<std::size_t>(size_.width());
    const auto line = [&frame](int y) { return frame.pixels.data() + std::size_t{kWidth} * static_cast<std::size_t>(y); };
    // A memory line shows on two display lines, and each of those on one or more output rows:
    // a line equal to the one above it takes that line's number, and the rows of one number
    // are converted once and copied.
    for (int y = 0; y < IndexedFrame::kLines; ++y) {
        run_[static_cast<std::size_t>(y)] =
            y > 0 && std::memcmp(line(y), line(y - 1), kWidth) == 0 ? run_[static_cast<std::size_t>(y - 1)] : y;
    }
    const auto runOf = [this](int y) { return run_[static_cast<std::size_t>(rowLine_[static_cast<std::size_t>(y)])]; };

    // Luma: every output row shows one display line, each index 2n pixels wide.
    int previous = -1;
    for (int y = 0; y < size_.height(); ++y) {
        std::uint8_t* out = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        const int shown = runOf(y);
        if (shown == previous) {
            std::memcpy(out, out - strides[0], width);
            continue;
        }
        previous = shown;
        const std::uint8_t* px = line(shown);
        if (n == 1) {
            for (int x = 0; x < kWidth; ++x) std::memcpy(out + 2 * x, &lumaPair_[px[x]], 2);
        } else {
            for (int x = 0; x < kWidth; ++x) fillRun(out + 2 * n * x, luma_[px[x]], 2 * n);
        }
    }

    // Chroma: a 2x2 block lies within one display pixel across, so it holds at most two
    // colours, one from each of its rows' lines; each index covers n samples.
    constexpr int kRound = (256 << 16) + (1 << 16);  // the block mean's offset and rounding, x 2
    int previousTop = -1, previousBottom = -1;
    for (int y = 0; y < size_.height() / 2; ++y) {
        std::uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(y) * strides[1];
        std::uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(y) * strides[2];
        const int top = runOf(2 * y);
        const int bottom = runOf(2 * y + 1);
        if (top == previousTop && bottom == previousBottom) {
            std::memcpy(u, u - strides[1], width / 2);
            std::memcpy(v, v - strides[2], width / 2);
            continue;
        }
        previousTop = top;
        previousBottom = bottom;
        const std::uint8_t* a = line(top);
        const std::uint8_t* b = line(bottom);
        const auto mean = [](const std::array<std::int32_t, 256>& part, std::uint8_t i, std::uint8_t j) {
            return static_cast<std::uint8_t>((part[i] + part[j] + kRound) >> 17);
        };
        if (n == 1 && top == bottom) {
            for (int x = 0; x < kWidth; ++x) u[x] = cb_[a[x]], v[x] = cr_[a[x]];
        } else if (n == 1) {
            for (int x = 0; x < kWidth; ++x) u[x] = mean(cbPart_, a[x], b[x]), v[x] = mean(crPart_, a[x], b[x]);
        } else if (top == bottom) {
            for (int x = 0; x < kWidth; ++x) fillRun(u + n * x, cb_[a[x]], n), fillRun(v + n * x, cr_[a[x]], n);
        } else {
            for (int x = 0; x < kWidth; ++x) {
                fillRun(u + n * x, mean(cbPart_, a[x], b[x]), n);
                fillRun(v + n * x, mean(crPart_, a[x], b[x]), n);
            }
        }
    }
}

std::string defaultCodec(Container container, bool lossless) {
    switch (container) {
        case Container::Mp4: return lossless ? "libx264rgb" : "libx264";
        case Container::Matroska: return lossless ? "ffv1" : "libx264";
        case Container::WebM: return "libvpx-vp9";
    }
    return "libx264";
}

namespace {
struct Encoder;
}  // namespace

struct VideoWriter::State {
    // Setting up, in this order: the output and its container, the encoder, the header.
    void openContainer(const std::filesystem::path& output, Container container);
    void openEncoder(const Encoder& chosen, OutputSize size, bool lossless);
    void writeHeader(Container container);

    struct FrameFree {
        void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
    };
    using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

    std::unique_ptr<OutputFile> file;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    FrameScaler scaler;
    IndexedToYuv yuv;
    bool indexed = false;            // 4:2:0 output, made from palette indices where the display has them
    IndexedFrame picture;            // the frame being converted
    std::vector<std::uint8_t> text;  // a text mode frame's scan-out, when the show made none
    std::int64_t next = 0;
    bool headerWritten = false;

    // The encoder runs on a thread of its own, a few frames behind the show: the show's thread
    // converts each frame into one of a few encoder frames and queues it; the encoder's thread
    // encodes and writes. The conversion fills the gaps where x264's threads wait on each other.
    static constexpr std::size_t kQueued = 3;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FramePtr> queue;
    std::vector<FramePtr> spare;
    bool closing = false;
    std::exception_ptr failure;  // the encoder thread's, rethrown on the show's thread
    std::thread encoder;

    explicit State(OutputSize size) : scaler(size), yuv(size) {}
    ~State() {
        stopEncoder();
        queue.clear();
        spare.clear();
        // Anything to free was made by the libraries, so they are loaded.
        if (packet != nullptr) ffmpeg().av_packet_free(&packet);
        if (codec != nullptr) ffmpeg().avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) ffmpeg().avio_closep(&format->pb);
            ffmpeg().avformat_free_context(format);
        }
    }

    [[noreturn]] void fail(std::string_view what, int code) const {
        throw InputError(file->describe(what, avError(code)));
    }

    // A frame in the encoder's format and size, with its own buffers.
    FramePtr newFrame() const {
        FramePtr f(ffmpeg().av_frame_alloc());
        if (!f) fail("cannot set up", AVERROR(ENOMEM));
        f->format = codec->pix_fmt;
        f->width = codec->width;
        f->height = codec->height;
        f->sample_aspect_ratio = codec->sample_aspect_ratio;
        const int ret = ffmpeg().av_frame_get_buffer(f.get(), 0);
        if (ret < 0) fail("cannot set up", ret);
        return f;
    }

    void stopEncoder() {
        if (!encoder.joinable()) return;
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        encoder.join();
    }

    void encodeQueued() {
        for (;;) {
            FramePtr frame;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !queue.empty() || closing; });
                if (queue.empty()) return;
                frame = std::move(queue.front());
                queue.pop_front();
            }
            try {
                frame->pts = next++;
                const int ret = ffmpeg().avcodec_send_frame(codec, frame.get());
                if (ret < 0) fail("encoding failed", ret);
                drain();
            } catch (...) {
                std::lock_guard lock(mutex);
                failure = std::current_exception();
                queue.clear();
                changed.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex);
                spare.push_back(std::move(frame));
            }
            changed.notify_all();
        }
    }

    // Hands what the encoder has ready to the muxer.
    void drain() {
        for (;;) {
            const int ret = ffmpeg().avcodec_receive_packet(codec, packet);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            if (ret < 0) fail("encoding failed", ret);
            packet->duration = 1;
            ffmpeg().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = ffmpeg().av_interleaved_write_frame(format, packet);
            if (w < 0) fail("write failed", w);
        }
    }
};

namespace {

struct Encoder {
    const AVCodec* codec = nullptr;
    std::string name;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
};

// The encoder the settings name (or the container's default) and the first pixel format of
// ours it takes.
Encoder chooseEncoder(const std::filesystem::path& output, const VideoSettings& settings) {
    Encoder e;
    e.name = settings.codec.empty() ? defaultCodec(settings.container, settings.lossless) : settings.codec;
    e.codec = ffmpeg().avcodec_find_encoder_by_name(e.name.c_str());
    if (e.codec == nullptr || e.codec->type != AVMEDIA_TYPE_VIDEO) {
        throw InputError(fmt::format("{}: this FFmpeg has no video encoder '{}'", output.string(), e.name));
    }
    for (const AVPixelFormat f : settings.lossless ? kLosslessOrder : kLossyOrder) {
        if (takes(e.codec, f)) {
            e.pixelFormat = f;
            return e;
        }
    }
    throw InputError(fmt::format("{}: the encoder '{}' takes none of the pixel formats retrace makes", output.string(),
                                 e.name));
}

// The private options of the encoders we know: speed, quality and determinism.
AVDictionary* encoderOptions(const std::string& codecName, bool lossless) {
    AVDictionary* options = nullptr;
    if (codecName == "libx264") {
        ffmpeg().av_dict_set(&options, "preset", "veryfast", 0);
        ffmpeg().av_dict_set(&options, "tune", "animation", 0);
        ffmpeg().av_dict_set(&options, "crf", lossless ? "0" : "18", 0);
        // The animation tuning asks for 5 B-frames, which keep two encoder threads waiting on
        // each other: one B-frame encodes nearly twice as fast for a fifth more bytes. Frame
        // threads stay deterministic (x264's default, said here so that it stays so): the same
        // show makes the same pictures on every run, whatever the number of threads, and the
        // same bytes where that number is the same (x264 writes it in its settings note).
        ffmpeg().av_dict_set(&options, "x264-params", "bframes=1:non-deterministic=0", 0);
    } else if (codecName == "libx264rgb") {
        ffmpeg().av_dict_set(&options, "preset", "veryfast", 0);
        ffmpeg().av_dict_set(&options, "qp", lossless ? "0" : "18", 0);
    } else if (codecName == "libvpx-vp9") {
        ffmpeg().av_dict_set(&options, "deadline", "realtime", 0);
        ffmpeg().av_dict_set(&options, "cpu-used", "8", 0);
        ffmpeg().av_dict_set(&options, "row-mt", "1", 0);
        if (lossless) {
            ffmpeg().av_dict_set(&options, "lossless", "1", 0);
        } else {
            ffmpeg().av_dict_set(&options, "crf", "30", 0);
            ffmpeg().av_dict_set(&options, "b", "0", 0);
        }
    } else if (codecName == "ffv1") {
        ffmpeg().av_dict_set(&options, "level", "3", 0);
        ffmpeg().av_dict_set(&options, "slices", "4", 0);
        ffmpeg().av_dict_set(&options, "slicecrc", "1", 0);
    }
    return options;
}

}  // namespace

void VideoWriter::State::openContainer(const std::filesystem::path& output, Container container) {
    file = std::make_unique<OutputFile>(output);
    // An MP4's index is written last, before the frames: refused before FFmpeg says it its way.
    if (container == Container::Mp4 && !file->seekable()) {
        throw InputError(file->describe("cannot write", "an MP4 needs a file it can seek in (MKV and WebM can go to a pipe)"));
    }
    const int ret = ffmpeg().avformat_alloc_output_context2(&format, nullptr, muxerName(container), file->writePath().c_str());
    if (ret < 0 || format == nullptr) fail("cannot set up the container", ret);
    // The same show makes the same file: Matroska's segment and track IDs follow from the
    // stream instead of being drawn at random, and no library version is written.
    format->flags |= AVFMT_FLAG_BITEXACT;
}

void VideoWriter::State::openEncoder(const Encoder& chosen, OutputSize size, bool lossless) {
    codec = ffmpeg().avcodec_alloc_context3(chosen.codec);
    packet = ffmpeg().av_packet_alloc();
    if (codec == nullptr || packet == nullptr) fail("cannot set up", AVERROR(ENOMEM));
    codec->width = size.width();
    codec->height = size.height();
    codec->pix_fmt = chosen.pixelFormat;
    indexed = chosen.pixelFormat == AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{kDisplayRateDen, kDisplayRateNum};
    codec->framerate = AVRational{kDisplayRateNum, kDisplayRateDen};
    codec->sample_aspect_ratio = AVRational{size.sarNum(), size.sarDen()};
    // x264 takes its own number of frame threads, one and a half a core: a frame thread often
    // waits for rows of the frame before it, and the extra thread keeps the cores busy (about
    // a tenth faster than one a core on two cores, the show's thread included). Other
    // encoders: one thread a core.
    codec->thread_count = chosen.name.starts_with("libx264")
                              ? 0
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (chosen.pixelFormat == AV_PIX_FMT_YUV420P || chosen.pixelFormat == AV_PIX_FMT_YUV444P) {
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
    }
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = encoderOptions(chosen.name, lossless);
    const int ret = ffmpeg().avcodec_open2(codec, chosen.codec, &options);
    ffmpeg().av_dict_free(&options);
    if (ret < 0) fail(fmt::format("the encoder '{}' refused the settings", chosen.name), ret);
}

void VideoWriter::State::writeHeader(Container container) {
    stream = ffmpeg().avformat_new_stream(format, nullptr);
    if (stream == nullptr) fail("cannot set up the container", AVERROR(ENOMEM));
    int ret = ffmpeg().avcodec_parameters_from_context(stream->codecpar, codec);
    if (ret < 0) fail("cannot set up the container", ret);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    stream->r_frame_rate = codec->framerate;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    ret = ffmpeg().avio_open(&format->pb, file->writePath().c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) fail("cannot create", ret);
    AVDictionary* muxOptions = nullptr;
    if (container == Container::Mp4 && !file->direct()) ffmpeg().av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    ret = ffmpeg().avformat_write_header(format, &muxOptions);
    ffmpeg().av_dict_free(&muxOptions);
    if (ret < 0) fail("cannot write", ret);
    headerWritten = true;
}

VideoWriter::VideoWriter(const std::filesystem::path& output, const VideoSettings& settings)
    : state_(std::make_unique<State>(settings.size)) {
    auto& s = *state_;
    ffmpeg().av_log_set_level(AV_LOG_ERROR);
    const Encoder encoder = chooseEncoder(output, settings);
    s.openContainer(output, settings.container);
    s.openEncoder(encoder, settings.size, settings.lossless);
    s.spare.push_back(s.newFrame());
    s.writeHeader(settings.container);
}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::wantsPixels() const { return !state_->indexed; }

void VideoWriter::frameCompleted(const machine::Frame& frame) {
    auto& s = *state_;
    State::FramePtr out;  // a frame the encoder is done with, or a new one
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&s] { return s.queue.size() < State::kQueued || s.failure; });
        if (s.failure) std::rethrow_exception(s.failure);
        if (!s.spare.empty()) {
            out = std::move(s.spare.back());
            s.spare.pop_back();
        }
    }
    if (!out) out = s.newFrame();
    const int ret = ffmpeg().av_frame_make_writable(out.get());
    if (ret < 0) s.fail("encoding failed", ret);
    if (s.indexed && frame.vga != nullptr && captureIndexed(*frame.vga, s.picture)) {
        s.yuv.convert(s.picture, {out->data[0], out->data[1], out->data[2]}, {out->linesize[0], out->linesize[1], out->linesize[2]});
    } else {
        const std::uint8_t* rgb = frame.rgb;
        if (rgb == nullptr) {
            if (frame.vga == nullptr) throw std::logic_error("video: a frame with neither pixels nor a display");
            s.text.resize(machine::Vga::kFrameBytes + 8);
            frame.vga->scanOut(s.text.data(), frame.number);
            rgb = s.text.data();
        }
        const OutputSize size = s.scaler.size();
        fillFrame(out.get(), s.scaler.scale(rgb), size.width(), size.height());
    }
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back(std::move(out));
    }
    s.changed.notify_all();
    if (!s.encoder.joinable()) s.encoder = std::thread([&s] { s.encodeQueued(); });
}

void VideoWriter::finish() {
    auto& s = *state_;
    s.stopEncoder();
    if (s.failure) std::rethrow_exception(s.failure);
    int ret = ffmpeg().avcodec_send_frame(s.codec, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) s.fail("encoding failed", ret);
    s.drain();
    ret = ffmpeg().av_write_trailer(s.format);
    if (ret < 0) s.fail("write failed", ret);
    if (s.format->pb->error < 0) s.fail("write failed", s.format->pb->error);
    ret = ffmpeg().avio_closep(&s.format->pb);
    if (ret < 0) s.fail("write failed", ret);
    s.file->commit();
}

}  // namespace retrace::host::record
