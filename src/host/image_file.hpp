// Reading content images from files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace retrace::host {

// The most readFile takes: far more than any program that carries an image.
inline constexpr std::size_t kMaxFileSize = std::size_t{512} << 20;

// The whole file; throws InputError naming the file and the reason.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

}  // namespace retrace::host
