// The scroll of an intro's sources: script.txt in the script notation, and the [scroll]
// settings: the speed at the start and the band's place on screen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/authoring/source_manifest.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kScriptFile = "script.txt";

void writeScrollSection(ManifestWriter& out, const player::content::ContentImage& image);
void writeScrollFile(const std::filesystem::path& folder, const player::content::ContentImage& image);

// Where the script was read from and where each of its bytes was written, for findings that
// name a line and column.
struct ScriptSource {
    std::string file;  // empty when the folder has no script
    std::string text;  // as read
    std::vector<TextPos> places;
};
ScriptSource readScroll(const Manifest& m, const player::content::ContentImage& image);

}  // namespace retrace::host::authoring
