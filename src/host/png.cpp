/*
 * Writes an 8-bit RGB PNG with a pHYs aspect through an AtomicFile, and reads a PNG back as packed
 * RGB rows. The target is replaced only after the last row, on commit.
 */
#include "host/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <fmt/format.h>

#include "host/atomic_file.hpp"
#include "host/errors.hpp"

namespace retrace::host {

void writePng(const std::filesystem::path& path, const std::uint8_t* rgb, int width, int height,
              const PngOptions& options) {
    AtomicFile file(path);
    // With no error callbacks given, libpng's default handler reports through the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw InputError(fmt::format("{}: out of memory for PNG", path.string()));
    }
    // Any libpng failure after this point returns here, frees both structs and throws before
    // commit, so the target is left as it was.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw InputError(fmt::format("{}: PNG write failed", path.string()));
    }
    png_init_io(png, file.handle());
    png_set_compression_level(png, options.compressionLevel);
    // Bit depth 8 in RGB: each source row is width * 3 bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, options.aspectX, options.aspectY, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed: at width 320 row y begins at y * 960 bytes.
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    file.commit();
}

RgbImage readPngRgb(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw InputError(fmt::format("{}: not a readable PNG: {}", path.string(), image.message));
    }
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // Row stride 0 in finish_read means packed rows, matching this size.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw InputError(fmt::format("{}: PNG read failed: {}", path.string(), image.message));
    }
    return out;
}

}  // namespace retrace::host
