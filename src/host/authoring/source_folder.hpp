// Intro sources: a folder with a manifest (intro.toml) that names every setting, the picture
// and the font sheet as palette PNGs, the script and the end screen as text. unpackImage
// writes one for any image; packSources is its exact inverse and also reads hand-written
// folders, where every missing setting takes the usual start value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/authoring/text_input.hpp"
#include "host/session/script_map.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kManifestName = "intro.toml";
inline constexpr std::string_view kDefaultBanner = "retrace pack 0.1";

// Whether a file name is one that unpackImage writes.
bool isUnpackedFileName(const std::string& name);

// Writes the folder whole: a new folder swapped in when complete. An existing folder is
// replaced only when it holds nothing but the files unpack writes. Throws InputError.
void unpackImage(std::span<const std::uint8_t, player::content::kImageSize> image, const std::filesystem::path& folder);

struct PackOptions {
    // An RGB picture is taken with its colours numbered in order of first appearance; without
    // this it is refused, since colour cycles and copies work on palette positions.
    bool quantize = false;
    // Limits broken in the sources are kept as they are (as the manifest's
    // keep-broken-limits = true does, which unpack writes for an image that broke them).
    bool keepBrokenLimits = false;
};

// The image a source folder (or its manifest file) describes. Errors name the file, line and
// column. Throws InputError.
std::vector<std::uint8_t> packSources(const std::filesystem::path& folderOrManifest, const PackOptions& options = {});

// The image, and what is wrong with it in the sources' terms: each line "FILE[:LINE:COLUMN]:
// what", naming the setting or the script's place.
struct PackedSources {
    std::vector<std::uint8_t> image;
    std::string scriptFile;  // empty when the folder has no script
    std::string scriptText;
    std::vector<TextPos> scriptPlaces;
    // Limits the player relies on, broken.
    std::vector<std::string> brokenLimits;
    // Nothing the player cannot do, but the show will not look as the sources do: what shows
    // on screen and how to fix it.
    std::vector<std::string> warnings;
    bool keepBrokenLimits = false;  // by the manifest or the options
    std::vector<std::filesystem::path> inputs;  // the manifest and every file it names
};
PackedSources packSourcesWithPlaces(const std::filesystem::path& folderOrManifest, const PackOptions& options = {});

// For commands that take an image or sources: a folder is packed in memory and its image
// returned, or an InputError thrown naming the place of the first error or broken limit (as
// pack would refuse it); any other path gives nullopt. Warnings are not errors.
std::optional<std::vector<std::uint8_t>> packIfSources(const std::filesystem::path& path, const PackOptions& options = {});
// The same for a path known to be a source folder, with the script's places.
PackedSources packForShow(const std::filesystem::path& folder, const PackOptions& options = {});
// Where the script's bytes came from, for a show that says its place in the sources' terms.
std::shared_ptr<const ScriptMap> scriptMapOf(const PackedSources& packed);

}  // namespace retrace::host::authoring
