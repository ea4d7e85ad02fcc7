// The end screen of an intro's sources: endscreen.txt in the end screen notation, and the
// [end-screen] settings: how much of it is shown and what is printed at exit.
#pragma once

#include <filesystem>

#include "host/authoring/source_manifest.hpp"

namespace retrace::host::authoring {

inline constexpr std::string_view kEndScreenFile = "endscreen.txt";

void writeEndScreenSection(ManifestWriter& out, const player::content::ContentImage& image);
void writeEndScreenFile(const std::filesystem::path& folder, const player::content::ContentImage& image);
void readEndScreen(const Manifest& m, const player::content::ContentImage& image);

}  // namespace retrace::host::authoring
