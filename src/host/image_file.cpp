#include "host/image_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <fmt/std.h>

#include "host/errors.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw InputError(fmt::format("{}: is a folder, not a file", path.string()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw InputError(fmt::format("{}: read failed", path.string()));
    return bytes;
}

std::vector<std::uint8_t> readContentImage(const std::filesystem::path& path) {
    auto bytes = readFile(path);
    if (bytes.size() != player::content::kImageSize) {
        throw InputError(fmt::format("{}: not a content image: expected {} bytes, found {}", path.string(),
                                     player::content::kImageSize, bytes.size()));
    }
    return bytes;
}

}  // namespace retrace::host
