/*
 * Writes an animated PNG one frame at a time. The constructor writes the signature, IHDR, pHYs and
 * an acTL whose frame count is still zero, remembering where the acTL chunk sits. Each
 * frameCompleted scales the frame, finds the rectangle that differs from its saved copy of the
 * last frame, then writes an fcTL and the filtered, deflated rectangle. finish appends IEND, seeks
 * back to rewrite acTL with the real count, then closes and commits the output. Calls must come in
 * that order, and one z_stream and several buffers in State are reused for every frame.
 */
#include "host/record/apng_writer.hpp"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/record/changed_rect.hpp"
#include "host/record/rates.hpp"

namespace retrace::host::record {
namespace {

// Big-endian, as PNG stores every multi-byte integer.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The zlib level, from 0 (none) to 9 (smallest).
constexpr int kCompression = 6;

}  // namespace

struct ApngWriter::State {
    std::unique_ptr<OutputFile> file;
    std::FILE* out = nullptr;
    FrameScaler scaler;
    int width, height;
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> chunk;
    std::uint32_t sequence = 0;
    std::uint32_t frames = 0;
    // Where acTL starts, so finish can overwrite it with the final frame count.
    long actlOffset = 0;
    z_stream z{};
    bool zReady = false;

    explicit State(OutputSize size) : scaler(size), width(size.width()), height(size.height()) {}
    ~State() {
        if (zReady) deflateEnd(&z);
        if (out != nullptr) std::fclose(out);
    }

    [[noreturn]] void failWrite(int err) const {
        // An errno of 0 becomes EIO, so the message always carries a reason.
        throw InputError(file->describe("write failed", std::strerror(err != 0 ? err : EIO)));
    }

    void writeBytes(const void* data, std::size_t n) {
        // Cleared so a short write reports its own errno, not an earlier one.
        errno = 0;
        if (std::fwrite(data, 1, n, out) != n) failWrite(errno);
    }

    // A chunk: length, type, data, CRC of type and data.
    void writeChunk(const char* type, const std::vector<std::uint8_t>& data) {
        chunk.clear();
        put32(chunk, static_cast<std::uint32_t>(data.size()));
        chunk.insert(chunk.end(), type, type + 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        uLong crc = crc32(0, nullptr, 0);
        // The CRC skips the 4 length bytes: for IEND it covers only the bytes "IEND".
        crc = crc32(crc, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
        put32(chunk, static_cast<std::uint32_t>(crc));
        writeBytes(chunk.data(), chunk.size());
    }

    std::vector<std::uint8_t> actl() const {
        std::vector<std::uint8_t> d;
        put32(d, frames);
        // A play count of 0 means the animation loops for ever.
        put32(d, 0);  // plays: for ever
        return d;
    }

    // Filters the rectangle's rows (per row the cheapest of None, Sub, Up) and deflates them.
    void compress(const std::uint8_t* rgb, const Rect& r) {
        const auto stride = static_cast<std::size_t>(width) * 3;
        const auto rowBytes = static_cast<std::size_t>(r.w) * 3;
        // Each row gets one leading filter-type byte, so a 10x2 rectangle needs (30 + 1) * 2 = 62
        // bytes.
        filtered.resize((rowBytes + 1) * static_cast<std::size_t>(r.h));
        std::uint8_t* dst = filtered.data();
        for (int y = 0; y < r.h; ++y) {
            const std::uint8_t* row = rgb + static_cast<std::size_t>(r.y + y) * stride + static_cast<std::size_t>(r.x) * 3;
            // The rectangle's first row has no row above, even inside a larger frame, because each
            // frame's data is decoded as an image of its own.
            const std::uint8_t* up = y > 0 ? row - stride : nullptr;
            unsigned long costNone = 0, costSub = 0, costUp = 0;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // Each byte counts as a signed value, so 0xFF costs 1 and 0x80 costs 128,
                // favouring filters whose output stays near zero.
                const auto signedCost = [](int v) { return static_cast<unsigned long>(std::abs(static_cast<std::int8_t>(v))); };
                costNone += signedCost(row[i]);
                costSub += signedCost(row[i] - (i >= 3 ? row[i - 3] : 0));
                costUp += signedCost(row[i] - (up != nullptr ? up[i] : 0));
            }
            std::uint8_t type = 0;
            if (costSub < costNone) type = 1;
            // Ties keep the earlier choice, so None beats an equal Sub and either beats an equal
            // Up.
            if (costUp < (type == 1 ? costSub : costNone)) type = 2;
            *dst++ = type;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const std::uint8_t left = i >= 3 ? row[i - 3] : 0;
                const std::uint8_t above = up != nullptr ? up[i] : 0;
                *dst++ = static_cast<std::uint8_t>(row[i] - (type == 1 ? left : type == 2 ? above : 0));
            }
        }
        deflateReset(&z);
        // deflateBound gives enough room for one Z_FINISH call to end the stream, so anything
        // other than Z_STREAM_END is a failure.
        compressed.resize(deflateBound(&z, static_cast<uLong>(filtered.size())));
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        z.next_out = compressed.data();
        z.avail_out = static_cast<uInt>(compressed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw InputError(file->describe("write failed", "compression failed"));
        // Shrunk to the bytes deflate actually produced.
        compressed.resize(compressed.size() - z.avail_out);
    }
};

ApngWriter::ApngWriter(const std::filesystem::path& output, OutputSize size) : state_(std::make_unique<State>(size)) {
    auto& s = *state_;
    s.file = std::make_unique<OutputFile>(output);
    // The frame count is written last, back in the header: refused before a byte goes out.
    if (!s.file->seekable()) {
        throw InputError(s.file->describe("cannot write", "an animated PNG needs a file it can seek in, not a pipe"));
    }
    s.out = std::fopen(s.file->writePath().c_str(), "wb");
    if (s.out == nullptr) throw InputError(s.file->describe("cannot create", std::strerror(errno)));
    if (deflateInit(&s.z, kCompression) != Z_OK) throw InputError(s.file->describe("cannot create", "zlib failed"));
    s.zReady = true;

    s.writeBytes(kSignature, sizeof kSignature);
    std::vector<std::uint8_t> d;
    put32(d, static_cast<std::uint32_t>(s.width));
    put32(d, static_cast<std::uint32_t>(s.height));
    // IHDR's data is width, height and these five bytes, 13 bytes in all.
    d.insert(d.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    s.writeChunk("IHDR", d);
    d.clear();
    put32(d, size.physX());
    put32(d, size.physY());
    d.push_back(0);  // unit unknown: an aspect only
    s.writeChunk("pHYs", d);
    s.actlOffset = std::ftell(s.out);
    // Written now with a count of 0, which finish replaces in place with a chunk of the same
    // length.
    s.writeChunk("acTL", s.actl());  // the frame count is filled in at the end
    // Starts all zero; from the second frame on it is compared with the new frame.
    s.previous.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3, 0);
}

ApngWriter::~ApngWriter() = default;

void ApngWriter::frameCompleted(const machine::Frame& frame) {
    auto& s = *state_;
    const std::uint8_t* rgb = s.scaler.scale(frame.rgb);
    const auto stride = static_cast<std::size_t>(s.width) * 3;
    Rect r{0, 0, s.width, s.height};
    // The first frame always covers the whole image, since it is also the default image shown by
    // decoders that ignore animation.
    if (s.frames > 0) {
        // Nothing changed: one pixel, as it is.
        r = changedRect(rgb, s.previous.data(), s.width, s.height).value_or(Rect{0, 0, 1, 1});
    }
    std::vector<std::uint8_t> fctl;
    // fcTL and fdAT share one sequence counter while IDAT takes none: frame 0 uses 0, and frame 1
    // uses 1 for fcTL and 2 for fdAT.
    put32(fctl, s.sequence++);
    put32(fctl, static_cast<std::uint32_t>(r.w));
    put32(fctl, static_cast<std::uint32_t>(r.h));
    put32(fctl, static_cast<std::uint32_t>(r.x));
    put32(fctl, static_cast<std::uint32_t>(r.y));
    // The delay is a fraction of a second, numerator then denominator, so the rate's denominator
    // over its numerator gives one frame period.
    put16(fctl, kDisplayRateDen);
    put16(fctl, kDisplayRateNum);
    fctl.push_back(0);  // dispose: none
    // Source blending replaces the rectangle outright, so unchanged pixels outside it stay as the
    // previous frame left them.
    fctl.push_back(0);  // blend: source
    s.writeChunk("fcTL", fctl);
    s.compress(rgb, r);
    if (s.frames == 0) {
        s.writeChunk("IDAT", s.compressed);
    } else {
        std::vector<std::uint8_t> fdat;
        // Four more bytes for the sequence number placed before the deflated data.
        fdat.reserve(s.compressed.size() + 4);
        put32(fdat, s.sequence++);
        fdat.insert(fdat.end(), s.compressed.begin(), s.compressed.end());
        s.writeChunk("fdAT", fdat);
    }
    for (int y = r.y; y < r.y + r.h; ++y) {
        // Only the rectangle is copied, since the pixels outside it already match.
        std::memcpy(s.previous.data() + y * stride + 3 * r.x, rgb + y * stride + 3 * r.x, static_cast<std::size_t>(r.w) * 3);
    }
    ++s.frames;
}

void ApngWriter::finish() {
    auto& s = *state_;
    // Refused because acTL would give a count of 0 and no image data would have been written.
    if (s.frames == 0) throw InputError(s.file->describe("cannot write", "no frame to write"));
    s.writeChunk("IEND", {});
    // The frame count, now known.
    if (std::fseek(s.out, s.actlOffset, SEEK_SET) != 0) {
        throw InputError(s.file->describe("cannot write", "an animated PNG needs a file it can seek in"));
    }
    // Overwrites the placeholder at the same offset; writeChunk recomputes the CRC for the new
    // count.
    s.writeChunk("acTL", s.actl());
    std::FILE* f = s.out;
    // Cleared first so that State's destructor does not close the stream again when failWrite
    // throws below.
    s.out = nullptr;
    if (std::fflush(f) != 0) {
        const int err = errno;
        std::fclose(f);
        s.failWrite(err);
    }
    if (std::fclose(f) != 0) s.failWrite(errno);
    // Only reached when every byte was flushed and the stream closed without error.
    s.file->commit();
}

}  // namespace retrace::host::record
