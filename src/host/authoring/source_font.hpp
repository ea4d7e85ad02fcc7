// The font of an intro's sources: font.png, a 320x200 sheet in the picture's colours, and the
// [font] settings that place each code's glyph on it, usually as a grid of cells.
#pragma once

#include <filesystem>

#include "host/authoring/source_manifest.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kFontFile = "font.png";

// The [font] section, and the sheet beside the manifest in the picture's palette.
void writeFontSection(ManifestWriter& out, const player::content::ContentImage& image);
void writeFontFile(const std::filesystem::path& folder, const player::content::ContentImage& image);
// Reads after the picture, whose palette a plain-colour sheet is matched against.
void readFont(const Manifest& m, const player::content::ContentImage& image);

}  // namespace retrace::host::authoring
