/*
 * Answers questions about a script's source through the map's two tables: places, indexed by
 * script byte, and lines, indexed by line number less one.
 */
#include "host/session/script_map.hpp"

namespace retrace::host {

std::optional<ScriptPlace> ScriptMap::placeOf(std::size_t byte) const {
    if (byte >= places.size() || places[byte].line == 0) return std::nullopt;
    return places[byte];
}

std::string ScriptMap::writtenAt(ScriptPlace place) const {
    if (place.line < 1 || static_cast<std::size_t>(place.line) > lines.size() || place.column < 1) return {};
    const std::string& line = lines[static_cast<std::size_t>(place.line) - 1];
    const auto at = static_cast<std::size_t>(place.column) - 1;
    if (at >= line.size()) return {};
    // A place on '{' gives the tag through its '}': on "Hi {pause 100}" column 4 gives "{pause
    // 100}"; with no '}', the rest of the line.
    if (line[at] != '{') return line.substr(at, 1);
    const auto end = line.find('}', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

std::optional<std::size_t> ScriptMap::firstByteFrom(int line) const {
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].line >= line) return i;
    }
    return std::nullopt;
}

std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        // One trailing \r is dropped, and a final newline adds no empty line: "a\r\nb\n" gives "a"
        // and "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

}  // namespace retrace::host
