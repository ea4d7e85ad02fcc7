// A readable summary of what a content image holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

struct InfoOptions {
    bool ansiColours = false;  // show the end screen in its colours with terminal escapes
};

// The rows info shows first, label and text, in order (banner, effects, glyphs, ... limits).
using InfoRows = std::vector<std::pair<std::string, std::string>>;
InfoRows infoRows(std::span<const std::uint8_t, player::content::kImageSize> image);

// The end screen's first `shown` bytes as text rows, each indented by two spaces, in colour
// with ansiColours (terminal escapes).
std::string endScreenLines(std::span<const std::uint8_t> screen, unsigned shown, bool ansiColours);

std::string describeImage(std::span<const std::uint8_t, player::content::kImageSize> image, const InfoOptions& options = {});

}  // namespace retrace::host::authoring
