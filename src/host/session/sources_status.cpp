#include "host/session/sources_status.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace retrace::host {

void SourcesStatus::setBand(std::span<const std::uint8_t, player::content::kImageSize> image) {
    namespace f = player::content::field;
    const auto word = [&](std::size_t at) { return image[at] | image[at + 1] << 8; };
    bandTop = word(f::kBandScreenOffset) / 320;
    bandEnd = bandTop + word(f::kGlyphHeight);
}

namespace {

// The text as cells of one column each: a printable ASCII character, a line break, or a whole
// UTF-8 character (kept where the display takes Unicode, else '?'); '?' for any other byte.
std::vector<std::string> cellsOf(std::string_view text, bool unicode) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length > 1 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (length == 1) {
            cells.emplace_back(1, c == '\n' || (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?');
        } else if (valid) {
            cells.push_back(unicode ? std::string(text.substr(i, length)) : std::string("?"));
        } else {
            cells.emplace_back("?");
            length = 1;
        }
        i += length;
    }
    return cells;
}

}  // namespace

std::vector<std::string> wrapWords(std::string_view text, std::size_t columns, std::size_t maxRows,
                                   std::string_view ellipsis, bool unicode) {
    std::vector<std::string> rows;
    if (columns == 0 || maxRows == 0) return rows;
    const auto cells = cellsOf(text, unicode);
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::string row;
        for (std::size_t i = from; i < to; ++i) row += cells[i];
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
    };
    bool cut = false;
    std::size_t at = 0;
    std::size_t lastFrom = 0;   // the last row's first cell
    std::size_t lastCells = 0;  // and its count
    while (at < cells.size()) {
        if (rows.size() == maxRows) {
            cut = true;
            break;
        }
        std::size_t lineEnd = at;
        while (lineEnd < cells.size() && cells[lineEnd] != "\n") ++lineEnd;
        std::size_t take = lineEnd - at;
        if (take > columns) {
            // Break at the last space that fits; a word longer than the row is broken.
            take = columns;
            for (std::size_t i = at + columns; i > at; --i) {
                if (cells[i] == " ") {
                    take = i - at;
                    break;
                }
            }
        }
        rows.push_back(joined(at, at + take));
        lastFrom = at;
        lastCells = take;
        at += take;
        if (at == lineEnd && at < cells.size()) {
            ++at;  // the line break
        } else {
            while (at < cells.size() && cells[at] == " ") ++at;
        }
    }
    if (cut) {
        // The last row, less a cell where it fills the row, then the ellipsis.
        rows.back() = joined(lastFrom, lastFrom + std::min(lastCells, columns - 1)) + std::string(ellipsis);
    }
    while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
    if (rows.empty()) rows.emplace_back();
    return rows;
}

void reportStatus(std::string_view text) {
    if (!text.empty()) fmt::print(stderr, "retrace: {}\n", text);
}

}  // namespace retrace::host
