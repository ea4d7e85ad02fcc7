// The picture of an intro's sources: picture.png, a 320x200 palette PNG whose palette is the
// show's.
#pragma once

#include <filesystem>

#include "host/authoring/source_manifest.hpp"
#include "host/authoring/source_palette.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kPictureFile = "picture.png";

// The [picture] section, and the file beside the manifest.
void writePictureSection(ManifestWriter& out, const player::content::ContentImage& image);
void writePictureFile(const std::filesystem::path& folder, const player::content::ContentImage& image);
// With a palette file, the picture is mapped onto it by colour and the file is the show's
// palette. Without one, the PNG's palette is, and an RGB (or grey) picture is refused unless
// quantize, which numbers its colours in order of first appearance.
void readPicture(const Manifest& m, const player::content::ContentImage& image, const PixelSources& sources,
                 std::vector<std::string>& warnings);

}  // namespace retrace::host::authoring
