// The limits a content image must keep for the player to show it as meant, including those of
// the scroll script that only a pass through it reveals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/authoring/text_input.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

// One broken limit, or a setting that shows wrong: where (a field, or a script position), the value found, and the limit.
struct Finding {
    std::string where;
    std::string value;
    std::string limit;
    std::optional<std::size_t> scriptByte;  // the script position it concerns, if any
    std::string field;                      // the image field it concerns, if not the script
    bool shows = false;                     // no limit broken, but the show will not look as meant
};

std::vector<Finding> checkImage(std::span<const std::uint8_t, player::content::kImageSize> image);

// "WHERE: VALUE (limit: LIMIT)"
std::string formatFinding(const Finding& finding);
// The same, led by "FILE:LINE:COLUMN: " where a script byte's place in its source is known.
std::string formatFinding(const Finding& finding, std::string_view scriptFile, std::span<const TextPos> scriptPlaces);

// How far apart glyphs of a width are drawn at a scroll speed above 0: the smallest multiple of
// the speed that reaches width - 1 (the band compares the low byte). At width - 1, each glyph's
// last column lies under the next glyph.
unsigned glyphAdvance(unsigned speed, unsigned width);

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
