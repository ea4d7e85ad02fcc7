// The palette of an intro's sources: a palette file (GIMP's .gpl, or a .hex list of RRGGBB
// lines) that holds the show's 256 colours by position, and the mapping of the picture's and
// the font sheet's pixels onto those positions by colour. Pixel editors reorder and merge PNG
// palettes freely; the palette file is what keeps the positions that cycles and copies name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/authoring/indexed_png.hpp"
#include "host/authoring/source_manifest.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kPaletteFile = "palette.gpl";

// Reads a .gpl or .hex palette of at most 256 colours as DAC values (0..63); positions the file
// does not reach are black. Errors name the file and line. Throws InputError.
std::array<std::uint8_t, 768> readPaletteFile(const std::filesystem::path& path);
// Writes DAC values as a GIMP palette, each colour named by its position.
void writePaletteFile(const std::filesystem::path& path, std::span<const std::uint8_t, 768> dac);

// The [palette] section and its file, as read from a manifest.
struct PaletteSource {
    std::string file;                     // as the messages name it
    std::array<std::uint8_t, 768> dac{};  // the show's palette
    std::vector<int> pins;                // positions that take their colour's pixels before any other
};

void writePaletteSection(ManifestWriter& out);
// Nothing when the manifest names no palette file and the folder holds no palette.gpl: the
// picture's own PNG palette is then the show's.
std::optional<PaletteSource> readPaletteSection(const Manifest& m);

// A bitmap's pixels as positions of the palette. An index whose colour in the PNG is the
// palette's colour at that position keeps it (a file that kept its positions); any other pixel
// takes the position pinned for its colour, or else the first position that holds it. A colour
// the palette lacks is refused, or with `nearest` given the closest colour, which a warning
// counts.
// How the PNGs' pixels become the show's colour numbers: by the palette file when there is one,
// else as the picture's own palette numbers them.
struct PixelSources {
    std::optional<PaletteSource> palette;
    bool quantize = false;  // RGB pixels numbered in order of first appearance, or the nearest palette colour
};

std::vector<std::uint8_t> mapOntoPalette(const IndexedImage& bitmap, const PaletteSource& palette,
                                         const std::filesystem::path& png, bool nearest,
                                         std::vector<std::string>& warnings);

}  // namespace retrace::host::authoring
