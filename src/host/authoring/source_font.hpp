// The font of an intro's sources: font.png, a 320x200 sheet in the picture's colours, and the
// [font] settings that place each code's glyph on it, usually as a grid of cells.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "host/authoring/source_manifest.hpp"
#include "host/authoring/source_palette.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kFontFile = "font.png";

// The [font] section, and the sheet beside the manifest in the picture's palette.
void writeFontSection(ManifestWriter& out, const player::content::ContentImage& image);
void writeFontFile(const std::filesystem::path& folder, const player::content::ContentImage& image);
// Which codes have a glyph drawn: a place on the sheet that the settings give them, not all
// of one colour. The space needs none.
struct FontSource {
    std::string file;  // empty when the folder has no sheet
    std::array<bool, 256> drawn{};
};
// Reads after the picture, whose palette a plain-colour sheet is matched against (or the
// palette file, when there is one). What packs
// but will not show as the sheet looks goes to warnings, naming the file and line.
FontSource readFont(const Manifest& m, const player::content::ContentImage& image, const PixelSources& sources,
                    std::vector<std::string>& warnings);

}  // namespace retrace::host::authoring
