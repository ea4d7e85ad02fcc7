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

// An intro's source files are small plain files: a picture or font PNG at most this large, a
// text (manifest, script, end screen) at most this.
inline constexpr std::size_t kMaxSourcePng = std::size_t{16} << 20;
inline constexpr std::size_t kMaxSourceText = std::size_t{1} << 20;

// Throws InputError unless path (links followed) is a plain file of at most `limit` bytes: a
// source is never a pipe or a device, which could keep the reader waiting or fill its memory.
void checkSourceFile(const std::filesystem::path& path, std::size_t limit);
// The source file, checked as above.
std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace retrace::host
