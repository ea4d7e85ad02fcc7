#include "host/image_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <fmt/std.h>

#include "host/errors.hpp"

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
    // Read in blocks up to a bound, so an endless source (/dev/zero) is refused, not hoarded.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kBlock = 1 << 20;
    while (in) {
        if (bytes.size() > kMaxFileSize) {
            throw InputError(fmt::format("{}: too large: more than {} MiB", path.string(), kMaxFileSize >> 20));
        }
        const std::size_t had = bytes.size();
        bytes.resize(had + kBlock);
        in.read(reinterpret_cast<char*>(bytes.data() + had), kBlock);
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw InputError(fmt::format("{}: read failed", path.string()));
    return bytes;
}

}  // namespace retrace::host
