#include "host/authoring/source_picture.hpp"

#include <algorithm>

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
    for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) bitmap.rgb[i] = dacTo8(image.picturePalette()[i]);
    bitmap.pixels.assign(image.picture().begin(), image.picture().end());
    writeIndexedPng(folder / kPictureFile, bitmap);
}

void readPicture(const Manifest& m, const player::content::ContentImage& image) {
    const auto& picture = m.table(m.root(), "picture");
    m.knownKeys(picture, {"file"}, "[picture]");
    if (const auto path = m.file(picture, kPictureFile)) {
        const auto bitmap = readBitmap(*path);
        std::ranges::copy(bitmap.pixels, image.picture().begin());
        for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) image.picturePalette()[i] = eightToDac(bitmap.rgb[i]);
    }
}

}  // namespace retrace::host::authoring
