// Finding a content image inside a larger file, such as a DOS program that carries its image
// after its code, by the fixed bytes of the layout: 312 bytes of 0Ch followed by "CUT" in area 2,
// confirmed by the reserved words FFFFh and FFFEh and the reserved 03h byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace retrace::host::authoring {

// Start offsets of every image found in the bytes, best confirmed first, then the last first.
std::vector<std::size_t> findImages(std::span<const std::uint8_t> bytes);

struct LoadedImage {
    std::vector<std::uint8_t> bytes;  // exactly one image
    std::size_t offset = 0;           // where it starts in the file
    std::size_t fileSize = 0;
};

// A file of exactly one image's size is taken whole; any other is searched. Throws InputError.
LoadedImage loadImage(const std::filesystem::path& path);

}  // namespace retrace::host::authoring

namespace retrace::host {

// The content image a file holds, whole or carried inside it. Throws InputError.
std::vector<std::uint8_t> loadImageFromAnyFile(const std::filesystem::path& path);

}  // namespace retrace::host
