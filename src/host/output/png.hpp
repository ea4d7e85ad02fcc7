// PNG files of frames: 8-bit RGB, with a pHYs chunk giving the pixel aspect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace retrace::host {

struct PngOptions {
    // Pixels per unit across and down (pHYs); 6:5 makes a 640x400 frame show as 4:3.
    std::uint32_t aspectX = 6;
    std::uint32_t aspectY = 5;
    int compressionLevel = 6;
};

// Writes the image atomically (temporary file, then rename). Throws InputError on failure.
void writePng(const std::filesystem::path& path, const std::uint8_t* rgb, int width, int height,
              const PngOptions& options = {});

// The PNG's bytes, for a page that carries the image itself. Throws InputError on failure.
std::vector<std::uint8_t> pngBytes(const std::uint8_t* rgb, int width, int height, const PngOptions& options = {});

// Writes the image as a new file (never over an existing one) in a folder that is itself
// written whole, such as a folder of frames; errors name the file as shownAs.
void writeNewPng(const std::filesystem::path& path, const std::filesystem::path& shownAs, const std::uint8_t* rgb,
                 int width, int height, const PngOptions& options = {});

// Reads an 8-bit RGB or RGBA PNG as RGB rows, for tests and tools. Throws InputError.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
RgbImage readPngRgb(const std::filesystem::path& path);

}  // namespace retrace::host
