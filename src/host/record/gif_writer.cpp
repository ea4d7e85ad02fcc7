#include "host/record/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "host/errors.hpp"
#include "host/record/changed_rect.hpp"
#include "host/record/output_file.hpp"
#include "host/record/rates.hpp"

namespace retrace::host::record {
namespace {

struct Output {
    std::FILE* file = nullptr;
    int error = 0;  // errno of the first failed write
};

int writeBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<Output*>(gif->UserData);
    if (out->error != 0) return 0;
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(n), out->file) != static_cast<std::size_t>(n)) {
        out->error = errno != 0 ? errno : EIO;
        return 0;
    }
    return n;
}

}  // namespace

struct GifWriter::State {
    std::unique_ptr<OutputFile> file;
    Output out;
    GifFileType* gif = nullptr;
    FrameScaler scaler;
    int width, height;
    std::uint64_t nextOut = 0;  // the next GIF frame to emit
    std::vector<std::uint8_t> previous;  // the picture as the GIF shows it so far
    bool started = false;
    // The frame waiting for its delay to be known.
    bool pending = false;
    Rect rect;
    std::vector<std::uint8_t> indices;
    std::vector<GifColorType> colours;
    int delayCs = 0;
    // Colour (24 bits) to index + 1 in the frame being built; 0: not used yet.
    std::vector<std::uint16_t> lookup;

    explicit State(OutputSize size) : scaler(size), width(size.width()), height(size.height()) {}
    ~State() {
        if (gif != nullptr) {
            int err = 0;
            EGifCloseFile(gif, &err);
        }
        if (out.file != nullptr) std::fclose(out.file);
    }

    [[noreturn]] void fail() const {
        if (out.error != 0) throw InputError(file->describe("write failed", std::strerror(out.error)));
        throw InputError(file->describe("write failed", GifErrorString(gif != nullptr ? gif->Error : 0)));
    }
};

GifWriter::GifWriter(const std::filesystem::path& output, OutputSize size) : state_(std::make_unique<State>(size)) {
    auto& s = *state_;
    s.file = std::make_unique<OutputFile>(output);
    s.out.file = std::fopen(s.file->writePath().c_str(), "wb");
    if (s.out.file == nullptr) throw InputError(s.file->describe("cannot create", std::strerror(errno)));
    int err = 0;
    s.gif = EGifOpen(&s.out, writeBytes, &err);
    if (s.gif == nullptr) throw InputError(s.file->describe("cannot create", GifErrorString(err)));
    EGifSetGifVersion(s.gif, true);
    if (EGifPutScreenDesc(s.gif, s.width, s.height, 8, 0, nullptr) != GIF_OK) s.fail();
    // Loop for ever (the NETSCAPE2.0 application extension).
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(s.gif, sizeof kApp, kApp) != GIF_OK ||
        EGifPutExtensionBlock(s.gif, sizeof kLoop, kLoop) != GIF_OK || EGifPutExtensionTrailer(s.gif) != GIF_OK) {
        s.fail();
    }
    s.previous.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3, 0);
    s.lookup.assign(std::size_t{1} << 24, 0);
}

GifWriter::~GifWriter() = default;

void GifWriter::frameCompleted(const machine::Frame& frame) {
    auto& s = *state_;
    if (gifSourceFrame(s.nextOut) != frame.number) return;
    ++s.nextOut;
    emit(s.scaler.scale(frame.rgb));
}

void GifWriter::emit(const std::uint8_t* rgb) {
    auto& s = *state_;
    const auto stride = static_cast<std::size_t>(s.width) * 3;
    Rect r{0, 0, s.width, s.height};
    if (s.started) {
        // The rectangle of pixels that differ from what the GIF shows now.
        const auto changed = changedRect(rgb, s.previous.data(), s.width, s.height);
        if (!changed) {
            s.delayCs += kGifDelayCs;
            return;
        }
        r = *changed;
    }
    flushPending();
    s.started = true;

    // Index the rectangle's pixels with a colour table of its own.
    s.indices.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    s.colours.clear();
    std::uint8_t* idx = s.indices.data();
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint8_t* p = rgb + y * stride + 3 * r.x;
        for (int x = 0; x < r.w; ++x, p += 3) {
            const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            std::uint16_t& slot = s.lookup[key];
            if (slot == 0) {
                if (s.colours.size() < 256) {
                    s.colours.push_back(GifColorType{p[0], p[1], p[2]});
                    slot = static_cast<std::uint16_t>(s.colours.size());
                } else {
                    // Frames come from a 256-colour DAC, so this is not reached; keep the nearest.
                    int best = 0, bestDistance = 1 << 30;
                    for (std::size_t i = 0; i < s.colours.size(); ++i) {
                        const int dr = s.colours[i].Red - p[0], dg = s.colours[i].Green - p[1],
                                  db = s.colours[i].Blue - p[2];
                        const int d = dr * dr + dg * dg + db * db;
                        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
                    }
                    *idx++ = static_cast<std::uint8_t>(best);
                    continue;
                }
            }
            *idx++ = static_cast<std::uint8_t>(slot - 1);
        }
    }
    for (const auto& c : s.colours) s.lookup[(std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue] = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::memcpy(s.previous.data() + y * stride + 3 * r.x, rgb + y * stride + 3 * r.x, static_cast<std::size_t>(r.w) * 3);
    }
    s.rect = r;
    s.delayCs = kGifDelayCs;
    s.pending = true;
}

void GifWriter::flushPending() {
    auto& s = *state_;
    if (!s.pending) return;
    s.pending = false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = std::min(s.delayCs, 65535);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const auto extLength = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLength), ext) != GIF_OK) s.fail();

    int bits = 1;
    while ((1u << bits) < s.colours.size()) ++bits;
    std::vector<GifColorType> table(std::size_t{1} << bits, GifColorType{0, 0, 0});
    std::copy(s.colours.begin(), s.colours.end(), table.begin());
    ColorMapObject* map = GifMakeMapObject(1 << bits, table.data());
    if (map == nullptr) throw InputError(s.file->describe("write failed", "out of memory"));
    const int ok = EGifPutImageDesc(s.gif, s.rect.x, s.rect.y, s.rect.w, s.rect.h, false, map);
    GifFreeMapObject(map);
    if (ok != GIF_OK) s.fail();
    for (int y = 0; y < s.rect.h; ++y) {
        if (EGifPutLine(s.gif, s.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.rect.w),
                        s.rect.w) != GIF_OK) {
            s.fail();
        }
    }
}

void GifWriter::finish() {
    auto& s = *state_;
    flushPending();
    int err = 0;
    GifFileType* gif = s.gif;
    s.gif = nullptr;
    if (EGifCloseFile(gif, &err) != GIF_OK) {
        if (s.out.error != 0) throw InputError(s.file->describe("write failed", std::strerror(s.out.error)));
        throw InputError(s.file->describe("write failed", GifErrorString(err)));
    }
    std::FILE* f = s.out.file;
    s.out.file = nullptr;
    if (std::fflush(f) != 0) {
        const int e = errno;
        std::fclose(f);
        throw InputError(s.file->describe("write failed", std::strerror(e)));
    }
    if (std::fclose(f) != 0) throw InputError(s.file->describe("write failed", std::strerror(errno)));
    s.file->commit();
}

}  // namespace retrace::host::record
