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
    std::uint64_t bytes = 0;
};

int writeBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<Output*>(gif->UserData);
    if (out->error != 0) return 0;
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(n), out->file) != static_cast<std::size_t>(n)) {
        out->error = errno != 0 ? errno : EIO;
        return 0;
    }
    out->bytes += static_cast<std::uint64_t>(n);
    return n;
}

std::uint32_t colourKey(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
std::uint32_t colourKey(const GifColorType& c) {
    return (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
}
bool samePixel(const std::uint8_t* a, const std::uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The closest colour of a full table; frames come from a 256-colour DAC, so this is not reached.
int nearest(const std::vector<GifColorType>& colours, const std::uint8_t* p) {
    int best = 0, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int dr = colours[i].Red - p[0], dg = colours[i].Green - p[1], db = colours[i].Blue - p[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    return best;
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
    bool transparent = false;  // index 0 is transparent: the pixel shows what was there
    int delayCs = 0;
    // Colour (24 bits) to index + 1 in the frame being built; 0: not used yet.
    std::vector<std::uint16_t> lookup;

    // Fills `colours` with the colours of rectangle r in order of first use, after `reserved`
    // unused entries; with `shown`, only of the pixels that differ from it. False (and the
    // table empty) when they do not fit in 256 entries.
    bool buildTable(const std::uint8_t* rgb, const std::uint8_t* shown, Rect r, std::size_t reserved) {
        const auto stride = static_cast<std::size_t>(width) * 3;
        colours.assign(reserved, GifColorType{0, 0, 0});
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(r.x);
            const std::uint8_t* p = rgb + at;
            for (int x = 0; x < r.w; ++x, p += 3) {
                if (shown != nullptr && samePixel(p, shown + at + 3 * static_cast<std::size_t>(x))) continue;
                std::uint16_t& slot = lookup[colourKey(p)];
                if (slot != 0) continue;
                if (colours.size() == 256) {
                    if (shown == nullptr) continue;  // no room: the nearest colour stands in
                    for (const auto& c : colours) lookup[colourKey(c)] = 0;
                    colours.clear();
                    return false;
                }
                colours.push_back(GifColorType{p[0], p[1], p[2]});
                slot = static_cast<std::uint16_t>(colours.size());
            }
        }
        return true;
    }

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
    const std::uint8_t* shown = nullptr;  // what the GIF shows now, where pixels may stay as they are
    if (s.started) {
        // The rectangle of pixels that differ from what the GIF shows now.
        const auto changed = changedRect(rgb, s.previous.data(), s.width, s.height);
        if (!changed) {
            s.delayCs += kGifDelayCs;
            return;
        }
        r = *changed;
        shown = s.previous.data();
    }
    flushPending();
    s.started = true;
    const auto at = [&](int y) { return static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(r.x); };

    // The frame's own colour table, in order of first use; lookup holds index + 1. With
    // transparency, index 0 stands for "unchanged" and only changed pixels need a colour.
    if (shown != nullptr && !s.buildTable(rgb, shown, r, 1)) {
        // 255 changed colours or more leave no index free: every pixel gets its colour (at
        // most 256 of them: a frame comes from one DAC).
        shown = nullptr;
    }
    if (shown == nullptr) s.buildTable(rgb, nullptr, r, 0);
    s.transparent = shown != nullptr;

    // Changed pixels take their colour. An unchanged one is transparent, or keeps its colour
    // when that continues the run of the pixel before it: longer runs compress better.
    s.indices.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    std::uint8_t* idx = s.indices.data();
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint8_t* p = rgb + at(y);
        const std::uint8_t* q = shown != nullptr ? shown + at(y) : nullptr;
        int last = -1;
        for (int x = 0; x < r.w; ++x, p += 3) {
            const int index = s.lookup[colourKey(p)] - 1;
            if (q != nullptr && samePixel(p, q + 3 * x)) {
                last = index >= 0 && index == last ? index : 0;
            } else {
                last = index >= 0 ? index : nearest(s.colours, p);
            }
            *idx++ = static_cast<std::uint8_t>(last);
        }
    }
    for (const auto& c : s.colours) s.lookup[colourKey(c)] = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::memcpy(s.previous.data() + at(y), rgb + at(y), static_cast<std::size_t>(r.w) * 3);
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
    gcb.TransparentColor = s.transparent ? 0 : NO_TRANSPARENT_COLOR;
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

std::string largeGifNote(std::uint64_t bytes, std::uint64_t done, std::uint64_t total) {
    if (done == 0 || done * 20 < total) return {};
    const auto estimate = static_cast<double>(bytes) * static_cast<double>(total) / static_cast<double>(done);
    if (estimate <= static_cast<double>(kLargeGifBytes)) return {};
    return fmt::format("GIF about {:.0f} MB: --seconds S or --size exact make it smaller", estimate / 1e6);
}

std::uint64_t GifWriter::bytesWritten() const { return state_->out.bytes; }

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
