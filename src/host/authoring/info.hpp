// A readable summary of what a content image holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

struct InfoOptions {
    bool ansiColours = false;  // show the end screen in its colours with terminal escapes
};

std::string describeImage(std::span<const std::uint8_t, player::content::kImageSize> image, const InfoOptions& options = {});

}  // namespace retrace::host::authoring
