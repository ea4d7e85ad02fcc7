#include "host/image_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <fmt/std.h>

#include "host/errors.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {

namespace {

// A pipe, or the terminal standard input is reading.
bool waitsForSomeone(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISFIFO(st.st_mode)) return true;
    struct stat in {};
    return S_ISCHR(st.st_mode) && ::isatty(STDIN_FILENO) != 0 && ::fstat(STDIN_FILENO, &in) == 0 &&
           in.st_rdev == st.st_rdev;
}

// At most limit + 1 bytes of the file: enough to tell that it holds more than limit.
std::vector<std::uint8_t> readUpTo(const std::filesystem::path& path, std::size_t limit) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw InputError(fmt::format("{}: is a folder, not a file", path.string()));
    }
    // Opening a pipe waits for its writer, and the terminal for its typist: say what is awaited.
    if (::isatty(STDERR_FILENO) != 0 && waitsForSomeone(path)) {
        std::fprintf(stderr, "retrace: waiting for %s to be written and closed...\n", path.c_str());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
    }
    // Read in blocks up to the bound, so an endless source (/dev/zero) is refused, not hoarded.
    // Room for all at once (a file's size where known), so the bytes are never copied to grow:
    // the memory used is what was read, not twice that.
    std::vector<std::uint8_t> bytes;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : limit;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(ec ? limit : size, limit)) + 1);
    constexpr std::size_t kBlock = 1 << 20;
    while (in && bytes.size() <= limit) {
        const std::size_t had = bytes.size();
        const std::size_t want = std::min(kBlock, limit + 1 - had);
        bytes.resize(had + want);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(want));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw InputError(fmt::format("{}: read failed", path.string()));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    auto bytes = readUpTo(path, kMaxFileSize);
    if (bytes.size() > kMaxFileSize) {
        throw InputError(fmt::format("{}: too large: more than {} MiB", path.string(), kMaxFileSize >> 20));
    }
    return bytes;
}

std::vector<std::uint8_t> readContentImage(const std::filesystem::path& path) {
    // One byte past the image's size decides: an endless source is not read on.
    auto bytes = readUpTo(path, player::content::kImageSize);
    if (bytes.size() != player::content::kImageSize) {
        throw InputError(fmt::format("{}: not a content image: expected {} bytes, found {}", path.string(),
                                     player::content::kImageSize,
                                     bytes.size() > player::content::kImageSize ? "more" : std::to_string(bytes.size())));
    }
    return bytes;
}

}  // namespace retrace::host
