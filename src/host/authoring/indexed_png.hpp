// 8-bit palette PNGs of 320x200 bitmaps: the picture and the font sheet, with the picture's
// palette so that both show their true colours in any image viewer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace retrace::host::authoring {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;   // colour indices, row by row
    std::array<std::uint8_t, 768> rgb{};  // palette, 8 bits a component
    int paletteSize = 0;                  // entries the file holds
    bool trueColour = false;              // read from an RGB(A) or grey file
};

// DAC values (0..63) to 8-bit components and back; the two are exact inverses on 0..63.
std::uint8_t dacTo8(std::uint8_t v);
std::uint8_t eightToDac(std::uint8_t v);

// Writes atomically; throws InputError.
void writeIndexedPng(const std::filesystem::path& path, const IndexedImage& image);
// Reads a palette PNG as indices, or an RGB(A) PNG of at most 256 colours (given indices in
// order of first appearance). Throws InputError naming the file and the reason.
IndexedImage readIndexedPng(const std::filesystem::path& path);

}  // namespace retrace::host::authoring
