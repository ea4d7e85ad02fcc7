// What the live show says of its sources (a source folder, play --watch): the error of a save
// that did not pack, where the running show's band lies, so that the text stays off it, and
// where its script came from.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/script_map.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {

struct SourcesStatus {
    std::string text;  // empty: nothing to say
    int bandTop = 0;   // the picture rows the band takes, bandTop..bandEnd-1
    int bandEnd = 0;
    std::shared_ptr<const ScriptMap> script;  // where the running image's script came from; null: unknown

    // The band of the image the show runs.
    void setBand(std::span<const std::uint8_t, player::content::kImageSize> image);
    // The text goes over the top of the picture when the band lies in its lower half.
    [[nodiscard]] bool onTop() const { return bandTop + bandEnd > 200; }
};

// The text in rows of at most `columns` characters, broken at spaces (a word longer than a row
// is broken where the row ends) and at line breaks; at most maxRows of them, the last ending in
// `ellipsis` (one column) when the text does not fit. A UTF-8 character is kept whole where the
// display takes Unicode, else shown as '?', as is any other byte outside printable ASCII.
std::vector<std::string> wrapWords(std::string_view text, std::size_t columns, std::size_t maxRows,
                                   std::string_view ellipsis, bool unicode = false);

// Says a new status on standard error, whole, as "retrace: TEXT" (nothing for an empty one).
void reportStatus(std::string_view text);

}  // namespace retrace::host
