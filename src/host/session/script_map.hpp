// Where each byte of a scroll script came from in its source text (script.txt), so that a show
// of a source folder can say its place in the artist's terms: the line and column, the line
// itself, and the tags as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host {

struct ScriptPlace {
    int line = 0;  // from 1; 0: no place
    int column = 0;
};

struct ScriptMap {
    std::string file;                 // the script's name, as shown ("script.txt")
    std::vector<ScriptPlace> places;  // the place of each script byte written
    std::vector<std::string> lines;   // the source text, a line each

    // The place of a script byte, when it has one.
    [[nodiscard]] std::optional<ScriptPlace> placeOf(std::size_t byte) const;
    // The tag that starts at a place ("{pause 100}"), or the character there.
    [[nodiscard]] std::string writtenAt(ScriptPlace place) const;
    // The first byte at or after the line's start; nullopt when no byte comes from there on.
    [[nodiscard]] std::optional<std::size_t> firstByteFrom(int line) const;
};

// Splits a text into its lines (without their line breaks).
std::vector<std::string> textLines(std::string_view text);

}  // namespace retrace::host
