// The limits a content image must keep for the player to show it as meant, including those of
// the scroll script that only a pass through it reveals.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

// One broken limit: where (a field, or a script position), the value found, and the limit.
struct Finding {
    std::string where;
    std::string value;
    std::string limit;
};

std::vector<Finding> checkImage(std::span<const std::uint8_t, player::content::kImageSize> image);

// "WHERE: VALUE (limit: LIMIT)"
std::string formatFinding(const Finding& finding);

// What one pass of the script (from byte 0 to its first restart) does, read as the player reads.
struct ScriptPass {
    bool restartFound = false;
    std::size_t restartAt = 0;       // position of the first restart
    std::size_t drawable = 0;        // drawable bytes read
    int speedChange = 0;             // net speed change over the pass
    int cycleChange = 0;             // cycles started minus stopped
    std::size_t commands = 0;
};
ScriptPass walkScript(std::span<const std::uint8_t> script);

}  // namespace retrace::host::authoring
