// Finding a content image inside a larger file, such as a DOS program that carries its image
// after its code, by the fixed bytes of the layout: 312 bytes of 0Ch followed by "CUT" in area 2,
// confirmed by the reserved words FFFFh and FFFEh and the reserved 03h byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace retrace::host::authoring {

// Start offsets of every image found in the bytes, best confirmed first, then the last first.
std::vector<std::size_t> findImages(std::span<const std::uint8_t> bytes);

struct LoadedImage {
    std::vector<std::uint8_t> bytes;  // exactly one image
    std::size_t offset = 0;           // where it starts in the carrier
    std::size_t fileSize = 0;         // the carrier's size
};

// Every image a carrier's bytes hold, preferred first: the whole carrier at an image's size, a
// bundle's own image (its executable part holds the built-in intro too), else findImages.
std::vector<std::size_t> imagesIn(std::span<const std::uint8_t> bytes);
// Where an image would start whose marker lies after every whole image, but whose bytes end
// before it does (a file cut short), or nullopt.
std::optional<std::size_t> cutShortImage(std::span<const std::uint8_t> bytes);

// The one image a carrier holds, as imagesIn prefers it. Throws InputError led by `where` when
// there is none, or when the last one is cut short.
LoadedImage imageIn(std::span<const std::uint8_t> bytes, std::string_view where);

}  // namespace retrace::host::authoring
