/*
 * Reads and writes 8-bit palette PNGs through libpng, using setjmp for libpng's error exits.
 * writeIndexedPng writes a full 256-entry palette and one index byte per pixel into an AtomicFile,
 * committing it only after png_write_end. readIndexedPng checks the file size first, then reads
 * with an error handler that keeps libpng's message, a warning handler that drops warnings, and a
 * capped allocator. Palette files come back as their indices and palette. Every other colour type
 * is reduced to 8-bit RGB and indexed in order of first appearance, up to 256 colours.
 */
#include "host/authoring/indexed_png.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "host/output/atomic_file.hpp"
#include "machine/palettes.hpp"

namespace retrace::host::authoring {

// Only the low 6 bits are passed on, so values above 63 wrap rather than overflow.
std::uint8_t dacTo8(std::uint8_t v) { return machine::dacTo8(v & 0x3F); }  // the DAC keeps 6 bits
// Drops the low two bits of the 8-bit component.
std::uint8_t eightToDac(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2); }

void writeIndexedPng(const std::filesystem::path& path, const IndexedImage& image) {
    AtomicFile file(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw InputError(fmt::format("{}: out of memory for PNG", path.string()));
    }
    // libpng's default error handler jumps back here. The struct is freed and an InputError thrown
    // before commit is reached.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw InputError(fmt::format("{}: PNG write failed", path.string()));
    }
    png_init_io(png, file.handle());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are always written from the 768-byte rgb table, whatever paletteSize says.
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i] = png_color{image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]};
    }
    png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    // pixels must hold width * height index bytes, row by row, at bit depth 8.
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    file.commit();
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's reason for giving up, kept for the error message in place of its own print to
// standard error; warnings (such as a bad checksum in an ancillary chunk) are not the user's
// concern as long as the image reads.
struct PngReason {
    std::array<char, 160> text{};
};

// Installed as libpng's error handler, so it must not return. snprintf truncates the message to
// 159 characters, and png_longjmp then returns control to the setjmp in readIndexedPng.
[[noreturn]] void keepPngError(png_structp png, png_const_charp message) {
    auto* reason = static_cast<PngReason*>(png_get_error_ptr(png));
    std::snprintf(reason->text.data(), reason->text.size(), "%s", message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// libpng sizes a chunk's buffer by the length the file states: a few corrupt bytes asked it
// for gigabytes. Nothing a 4096x4096 image needs from libpng itself comes near this (image
// data streams through a row at a time), so a larger request fails as an unreadable PNG.
constexpr png_alloc_size_t kPngAllocationCap = 8u << 20;

png_voidp cappedPngMalloc(png_structp, png_alloc_size_t size) {
    // A request over the cap gets nullptr, which sends libpng down its failure path instead of
    // allocating.
    return size <= kPngAllocationCap ? std::malloc(size) : nullptr;
}

void pngFree(png_structp, png_voidp p) { std::free(p); }

}  // namespace

IndexedImage readIndexedPng(const std::filesystem::path& path) {
    const std::string name = path.string();
    // The size is checked against kMaxSourcePng before the file is opened.
    checkSourceFile(path, kMaxSourcePng);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(fmt::format("{}: cannot open: {}", name, std::strerror(errno)));
    PngReason reason;
    // reason is passed as the error pointer so keepPngError can fill it; warnings go to a handler
    // that does nothing.
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reason, keepPngError, ignorePngWarning, nullptr,
                                               cappedPngMalloc, pngFree);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw InputError(fmt::format("{}: out of memory for PNG", name));
    }
    // Declared before setjmp, so a longjmp from libpng lands in a scope where they still exist,
    // and the InputError thrown there destroys them normally.
    IndexedImage out;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> raw;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(fmt::format("{}: not a readable PNG ({})", name, reason.text.data()));
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const auto width = png_get_image_width(png, info);
    const auto height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Each side is limited to 4096 pixels. The check comes after the header is read but before any
    // row buffer is sized.
    if (width > 4096 || height > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(fmt::format("{}: {}x{} is too large", name, width, height));
    }
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    // Palette depths below 8 are unpacked to one byte per pixel. Other types are cut to 8 bits,
    // grey is widened to RGB and alpha is dropped, leaving the 3 bytes per pixel that the indexing
    // below relies on.
    if (palette) {
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        if ((colourType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png);
        if (depth < 8) png_set_expand(png);
    }
    png_read_update_info(png, info);
    // Read after png_read_update_info so the row size reflects the transforms chosen above.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * height);
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = raw.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    if (palette) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        out.paletteSize = count;
        // Entries beyond 256 would not fit in rgb and are skipped.
        for (int i = 0; i < count && i < 256; ++i) {
            out.rgb[3 * static_cast<std::size_t>(i)] = colours[i].red;
            out.rgb[3 * static_cast<std::size_t>(i) + 1] = colours[i].green;
            out.rgb[3 * static_cast<std::size_t>(i) + 2] = colours[i].blue;
        }
        for (std::size_t y = 0; y < height; ++y) {
            std::copy_n(rows[y], width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return out;
    }
    // The libpng struct can go now: the rows point into raw, which this function owns.
    png_destroy_read_struct(&png, &info, nullptr);
    std::map<std::uint32_t, std::uint8_t> index;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = rows[y] + 3 * x;
            // Packs the three components into a 24-bit key.
            const std::uint32_t key = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            auto it = index.find(key);
            if (it == index.end()) {
                // A 257th distinct colour stops the read and names the pixel where it first
                // appears; colours are met row by row, left to right.
                if (index.size() == 256) {
                    throw InputError(fmt::format(
                        "{}: holds more than 256 colours (pixel {},{}): save it as a palette PNG", name, x, y));
                }
                const auto n = static_cast<std::uint8_t>(index.size());
                it = index.emplace(key, n).first;
                out.rgb[3u * n] = p[0];
                out.rgb[3u * n + 1] = p[1];
                out.rgb[3u * n + 2] = p[2];
            }
            out.pixels[y * width + x] = it->second;
        }
    }
    // paletteSize is the number of distinct colours found; the unused rgb entries stay zero.
    out.paletteSize = static_cast<int>(index.size());
    out.trueColour = true;
    return out;
}

}  // namespace retrace::host::authoring
