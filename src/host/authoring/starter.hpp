// `retrace new`: a small working intro to start from. A commented intro.toml that lists every
// setting with its usual value, a picture with a palette laid out for cycles, a font sheet
// rendered from a TrueType font, a script and an end screen. It packs, plays and keeps every
// limit.
#pragma once

#include <filesystem>

namespace retrace::host::authoring {

// The TrueType font the starter's glyphs are rendered from (a free font the build names).
std::filesystem::path starterFontFile();

// Writes the starter into folder (made if missing; it must hold no files). Throws InputError.
void writeStarter(const std::filesystem::path& folder, const std::filesystem::path& fontFile);

}  // namespace retrace::host::authoring
