#include "host/record/gif_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/record/changed_rect.hpp"
#include "host/record/gif_lzw.hpp"
#include "host/record/rates.hpp"

namespace retrace::host::record {
namespace {

struct Colour {
    std::uint8_t r, g, b;
};

std::uint32_t colourKey(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
std::uint32_t colourKey(const Colour& c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }
bool samePixel(const std::uint8_t* a, const std::uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The closest colour of a full table; frames come from a 256-colour DAC, so this is not reached.
int nearest(const std::vector<Colour>& colours, const std::uint8_t* p) {
    int best = 0, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int dr = colours[i].r - p[0], dg = colours[i].g - p[1], db = colours[i].b - p[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    return best;
}

void putWord(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The longest delay a frame can hold, in centiseconds: GIF stores 16 bits, and an even
// number keeps every remainder a whole number of 2-cs frames.
constexpr int kLongestDelayCs = 65534;

// A graphic control extension: the image stays in place (disposal 1) for delayCs, with
// index 0 transparent or not.
void putControl(std::vector<std::uint8_t>& out, int delayCs, bool transparent) {
    out.insert(out.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(transparent ? 0x05 : 0x04)});
    putWord(out, delayCs);
    out.insert(out.end(), {0, 0});
}

}  // namespace

struct GifWriter::State {
    std::unique_ptr<OutputFile> file;
    std::FILE* out = nullptr;
    std::uint64_t bytes = 0;
    FrameScaler scaler;
    int width, height;
    std::uint64_t nextOut = 0;  // the next GIF frame to emit
    std::vector<std::uint8_t> previous;  // the picture as the GIF shows it so far
    bool started = false;
    // The frame waiting for its delay to be known.
    bool pending = false;
    Rect rect;
    std::vector<std::uint8_t> indices;
    std::vector<Colour> colours;
    bool transparent = false;  // index 0 is transparent: the pixel shows what was there
    int delayCs = 0;
    // Colour (24 bits) to index + 1 in the frame being built; 0: not used yet.
    std::vector<std::uint16_t> lookup;
    std::vector<std::uint8_t> block;  // bytes on their way to the file

    // Fills `colours` with the colours of rectangle r in order of first use, after `reserved`
    // unused entries; with `shown`, only of the pixels that differ from it. False (and the
    // table empty) when they do not fit in 256 entries.
    bool buildTable(const std::uint8_t* rgb, const std::uint8_t* shown, Rect r, std::size_t reserved) {
        const auto stride = static_cast<std::size_t>(width) * 3;
        colours.assign(reserved, Colour{0, 0, 0});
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
                colours.push_back(Colour{p[0], p[1], p[2]});
                slot = static_cast<std::uint16_t>(colours.size());
            }
        }
        return true;
    }

    explicit State(OutputSize size) : scaler(size), width(size.width()), height(size.height()) {}
    ~State() {
        if (out != nullptr) std::fclose(out);
    }

    // Writes and empties `block`.
    void write() {
        errno = 0;
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
            const int e = errno != 0 ? errno : EIO;
            throw InputError(file->describe("write failed", std::strerror(e)));
        }
        bytes += block.size();
        block.clear();
    }
};

GifWriter::GifWriter(const std::filesystem::path& output, OutputSize size) : state_(std::make_unique<State>(size)) {
    auto& s = *state_;
    s.file = std::make_unique<OutputFile>(output);
    s.out = std::fopen(s.file->writePath().c_str(), "wb");
    if (s.out == nullptr) throw InputError(s.file->describe("cannot create", std::strerror(errno)));
    // Header and logical screen: no global colour table (every frame has its own), 8 bits of
    // colour resolution, no pixel aspect.
    static const std::uint8_t kHeader[] = {'G', 'I', 'F', '8', '9', 'a'};
    s.block.assign(std::begin(kHeader), std::end(kHeader));
    putWord(s.block, s.width);
    putWord(s.block, s.height);
    s.block.insert(s.block.end(), {0x70, 0, 0});
    // Loop for ever (the NETSCAPE2.0 application extension).
    static const std::uint8_t kLoop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                         'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    s.block.insert(s.block.end(), std::begin(kLoop), std::end(kLoop));
    s.write();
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
    const int delayCs = std::min(s.delayCs, kLongestDelayCs);
    putControl(s.block, delayCs, s.transparent);

    int bits = 1;
    while ((1u << bits) < s.colours.size()) ++bits;
    s.block.push_back(0x2C);
    putWord(s.block, s.rect.x);
    putWord(s.block, s.rect.y);
    putWord(s.block, s.rect.w);
    putWord(s.block, s.rect.h);
    s.block.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1)));  // a local table of 2^bits colours
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
        const Colour c = i < s.colours.size() ? s.colours[i] : Colour{0, 0, 0};
        s.block.insert(s.block.end(), {c.r, c.g, c.b});
    }
    appendGifLzw(s.block, s.indices, s.rect.w, std::max(bits, 2));
    // A still longer than one delay holds: one transparent pixel for each further stretch.
    for (int rest = s.delayCs - delayCs; rest > 0; rest -= kLongestDelayCs) {
        putControl(s.block, std::min(rest, kLongestDelayCs), true);
        // A 1x1 image at the corner with a two-colour table, its one index transparent.
        static const std::uint8_t kOnePixel[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0};
        s.block.insert(s.block.end(), std::begin(kOnePixel), std::end(kOnePixel));
        static const std::uint8_t kTransparent[] = {0};
        appendGifLzw(s.block, kTransparent, 1, 2);
    }
    s.write();
}

std::string largeGifNote(std::uint64_t bytes, std::uint64_t done, std::uint64_t total) {
    if (done == 0 || done * 20 < total) return {};
    const auto estimate = static_cast<double>(bytes) * static_cast<double>(total) / static_cast<double>(done);
    if (estimate <= static_cast<double>(kLargeGifBytes)) return {};
    return fmt::format("GIF about {:.0f} MB: --seconds S or --size exact make it smaller", estimate / 1e6);
}

std::uint64_t GifWriter::bytesWritten() const { return state_->bytes; }

std::string GifWriter::progressNote(std::uint64_t done, std::uint64_t total) const {
    return done % 64 == 0 ? largeGifNote(state_->bytes, done, total) : std::string{};
}

std::string GifWriter::finishedNote() const {
    if (state_->bytes <= kLargeGifBytes) return {};
    return fmt::format("the GIF is {:.0f} MB; --seconds S or --size exact make it smaller",
                       static_cast<double>(state_->bytes) / 1e6);
}

void GifWriter::finish() {
    auto& s = *state_;
    flushPending();
    s.block.push_back(0x3B);  // trailer
    s.write();
    std::FILE* f = s.out;
    s.out = nullptr;
    if (std::fflush(f) != 0) {
        const int e = errno;
        std::fclose(f);
        throw InputError(s.file->describe("write failed", std::strerror(e)));
    }
    if (std::fclose(f) != 0) throw InputError(s.file->describe("write failed", std::strerror(errno)));
    s.file->commit();
}

}  // namespace retrace::host::record
