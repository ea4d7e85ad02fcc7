// Intro sources: a folder with a manifest (intro.toml) that names every setting, the picture
// and the font sheet as palette PNGs, the script and the end screen as text. unpackImage
// writes one for any image; packSources is its exact inverse and also reads hand-written
// folders, where every missing setting takes the usual start value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/authoring/text_input.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kManifestName = "intro.toml";
inline constexpr std::string_view kDefaultBanner = "retrace pack 0.1";

// Whether a file name is one that unpackImage writes.
bool isUnpackedFileName(const std::string& name);

// Writes the folder whole: a new folder swapped in when complete. An existing folder is
// replaced only when it holds nothing but the files unpack writes. Throws InputError.
void unpackImage(std::span<const std::uint8_t, player::content::kImageSize> image, const std::filesystem::path& folder);

// The image a source folder (or its manifest file) describes. Errors name the file, line and
// column. Throws InputError.
std::vector<std::uint8_t> packSources(const std::filesystem::path& folderOrManifest);

// The image, and where in the script file each script byte was written, so that findings
// about script bytes can name a line and column.
struct PackedSources {
    std::vector<std::uint8_t> image;
    std::string scriptFile;  // empty when the folder has no script
    std::vector<TextPos> scriptPlaces;
    std::vector<std::filesystem::path> inputs;  // the manifest and every file it read
};
PackedSources packSourcesWithPlaces(const std::filesystem::path& folderOrManifest);

}  // namespace retrace::host::authoring
