// Bundles: a copy of the stand-alone player (retrace-player) that carries one content image,
// so that running it plays that image with no arguments. Writing one: bundle_writer.hpp.
//
// Layout of a bundle: the player's bytes, the image's bytes, then a 16-byte trailer:
//   bytes 0..7   "RTRCIMG1"
//   bytes 8..15  the image's length, little-endian (always the content image size)
// The loader ignores bytes after the end of an ELF file, so the executable runs unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace retrace::host {

inline constexpr std::size_t kBundleTrailerSize = 16;

// The image a file's bytes carry as a bundle, or nullopt when they end with no valid trailer.
std::optional<std::span<const std::uint8_t>> bundledImage(std::span<const std::uint8_t> file);
// The bytes before a bundle's image: the bare executable (all of them when there is none).
std::span<const std::uint8_t> withoutBundle(std::span<const std::uint8_t> file);
// The executable's bytes (any image it already carries dropped), the image and the trailer.
std::vector<std::uint8_t> makeBundle(std::span<const std::uint8_t> executable, std::span<const std::uint8_t> image);

// The image the file at path carries, read from its end only; nullopt if it carries none or
// cannot be read.
std::optional<std::vector<std::uint8_t>> readBundledImage(const std::filesystem::path& path);
// The image this running executable carries (found through /proc/self/exe, or where there is
// no /proc through the name it was started by).
std::optional<std::vector<std::uint8_t>> selfBundledImage();

}  // namespace retrace::host
