/*
 * Encodes 8-bit RGB frames as PNG and reads PNGs back as RGB rows. writePngTo is the one encoder
 * shared by every writer: it sends the image to any open stdio stream, and a libpng error comes
 * back as false rather than as a printed message. pngBytes aims it at a memory stream, writePng at
 * a device in place or at an AtomicFile that is committed only after a full image, and writeNewPng
 * at a freshly created file that must not already exist. Each caller turns a false result into an
 * InputError with its own wording.
 */
#include "host/output/png.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/output/atomic_file.hpp"

namespace retrace::host {

namespace {

// Writes the PNG to an open stream; false when libpng reports a failure.
bool writePngTo(std::FILE* out, const std::uint8_t* rgb, int width, int height, const PngOptions& options) {
    // libpng's own messages are not ours to print: a failure is reported once, by the caller.
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    // A null png leaves info null too, so this one branch covers a failure of either allocation.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The error callback above longjmps here for any later libpng failure, freeing both structs
    // before reporting false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, options.compressionLevel);
    // Bit depth 8 with RGB colour means each row holds width * 3 bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The unit is unknown, so only the ratio aspectX:aspectY matters, not an absolute resolution.
    png_set_pHYs(png, info, options.aspectX, options.aspectY, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed with no padding: at width 640 row y starts at y * 1920 bytes.
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> pngBytes(const std::uint8_t* rgb, int width, int height, const PngOptions& options) {
    char* data = nullptr;
    std::size_t size = 0;
    // The stream grows its own buffer, and data and size are only settled once the stream is
    // flushed or closed.
    std::FILE* out = ::open_memstream(&data, &size);
    if (out == nullptr) throw InputError("PNG: out of memory");
    const bool written = writePngTo(out, rgb, width, height, options);
    std::fclose(out);
    // The bytes are copied and the buffer freed before checking the result, so the buffer is
    // released on failure as well.
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + size);
    std::free(data);
    if (!written) throw InputError("PNG: cannot be written");
    return bytes;
}

void writePng(const std::filesystem::path& path, const std::uint8_t* rgb, int width, int height,
              const PngOptions& options) {
    if (isSpecialFile(path)) {
        // A device or pipe (/dev/stdout, a FIFO) is written in place: renaming over it would
        // replace the device.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) throw InputError(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
        const bool ok = writePngTo(out, rgb, width, height, options);
        // Cleared so that a flush failure without an errno yields a message without a reason, not
        // a stale one.
        errno = 0;
        const bool flushed = std::fflush(out) == 0;
        // Kept before fclose, which may overwrite errno.
        const int err = errno;
        std::fclose(out);
        if (!ok || !flushed) {
            throw InputError(fmt::format("{}: write failed{}{}", path.string(), err != 0 ? ": " : "",
                                         err != 0 ? std::strerror(err) : ""));
        }
        return;
    }
    // Through a symbolic link (/dev/stdout redirected to a file, say) the file it names is
    // replaced, never the link.
    AtomicFile file(path);
    // Cleared so that a libpng failure that set no errno is reported without an old, unrelated
    // reason.
    errno = 0;
    if (!writePngTo(file.handle(), rgb, width, height, options)) {
        const int err = errno;  // the failed write's reason, when there was one
        throw InputError(fmt::format("{}: write failed{}{}", path.string(), err != 0 ? ": " : "",
                                     err != 0 ? std::strerror(err) : ""));
    }
    // Reached only when the whole image was written, so the target is never replaced by a partial
    // file.
    file.commit();
}

void writeNewPng(const std::filesystem::path& path, const std::filesystem::path& shownAs, const std::uint8_t* rgb,
                 int width, int height, const PngOptions& options) {
    // O_EXCL makes creation fail when the name already exists, so no earlier file is overwritten;
    // 0666 is narrowed by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw InputError(fmt::format("{}: cannot create: {}", shownAs.string(), std::strerror(errno)));
    std::FILE* out = ::fdopen(fd, "wb");
    if (out == nullptr) {
        // Saved before close, which can change errno.
        const int err = errno;
        ::close(fd);
        throw InputError(fmt::format("{}: cannot create: {}", shownAs.string(), std::strerror(err)));
    }
    errno = 0;
    const bool ok = writePngTo(out, rgb, width, height, options);
    const bool flushed = std::fflush(out) == 0;
    // The first reason wins: errno from writing or flushing, and fclose's errno only when nothing
    // earlier set one.
    int err = errno;
    const bool closed = std::fclose(out) == 0;
    if (!closed && err == 0) err = errno;
    if (!ok || !flushed || !closed) {
        throw InputError(fmt::format("{}: write failed{}{}", shownAs.string(), err != 0 ? ": " : "",
                                     err != 0 ? std::strerror(err) : ""));
    }
}

// The simplified read API converts the image to RGB once format is set before finish_read, so RGBA
// and 8-bit grey inputs come out as three bytes per pixel.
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
    // With a row stride of 0 the rows are packed, so a 640x400 image needs 768000 bytes.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        // The read state is released here, before the error is reported.
        png_image_free(&image);
        throw InputError(fmt::format("{}: PNG read failed: {}", path.string(), image.message));
    }
    return out;
}

}  // namespace retrace::host
