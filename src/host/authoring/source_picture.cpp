/*
 * Writes the [picture] section and picture.png from a content image, and reads them back into it.
 * Writing turns the image's palette into 8-bit PNG colours beside its 320x200 pixels. readPicture
 * takes one of two paths: with a palette file, the file's colours become the show's palette and
 * the PNG's pixels are mapped onto its positions by colour; without one, the PNG's own indices and
 * palette are copied in as they stand.
 */
#include "host/authoring/source_picture.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host::authoring {

void writePictureSection(ManifestWriter& out, const player::content::ContentImage& /*image*/) {
    out.section("[picture]");
    out.line("file", tomlString(kPictureFile), "320x200 palette PNG; its palette is the show's");
}

void writePictureFile(const std::filesystem::path& folder, const player::content::ContentImage& image) {
    IndexedImage bitmap;
    bitmap.width = 320;
    bitmap.height = 200;
    bitmap.paletteSize = 256;
    // Each palette entry goes from the image's DAC value to the PNG's 8-bit value; readPicture's
    // eightToDac turns it back.
    for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) bitmap.rgb[i] = dacTo8(image.picturePalette()[i]);
    bitmap.pixels.assign(image.picture().begin(), image.picture().end());
    writeIndexedPng(folder / kPictureFile, bitmap);
}

void readPicture(const Manifest& m, const player::content::ContentImage& image, const PixelSources& sources,
                 std::vector<std::string>& warnings) {
    const auto& picture = m.table(m.root(), "picture");
    m.knownKeys(picture, "picture");
    // The palette file is copied before the picture is looked up, so the show takes the file's
    // palette even when no picture path is found.
    if (sources.palette) std::ranges::copy(sources.palette->dac, image.picturePalette().begin());
    // When no path comes back, the image's pixels are left as they were.
    const auto path = m.file(picture, kPictureFile);
    if (path && sources.palette) {
        const auto pixels = mapOntoPalette(readBitmap(*path), *sources.palette, *path, sources.quantize, warnings);
        std::ranges::copy(pixels, image.picture().begin());
    } else if (path) {
        const auto bitmap = readBitmap(*path);
        // With quantize set, an RGB or grey PNG is let through and its pixels are copied as
        // readBitmap numbered them.
        if (bitmap.trueColour && !sources.quantize) {
            throw InputError(fmt::format(
                "{}: an RGB or grey PNG, not a palette PNG: the show's colour cycles and copies work on palette positions, so "
                "the picture must bring its palette in the order they use; save it as an indexed (palette) PNG, or "
                "take it with --quantize to number its colours in order of first appearance (or name a palette "
                "file in [palette] to place them by colour)",
                path->string()));
        }
        std::ranges::copy(bitmap.pixels, image.picture().begin());
        // The PNG's 8-bit colours are brought down to DAC values, so the PNG's palette becomes the
        // show's.
        for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) image.picturePalette()[i] = eightToDac(bitmap.rgb[i]);
    }
}

}  // namespace retrace::host::authoring
