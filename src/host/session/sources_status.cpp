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

std::vector<std::string> wrapWords(std::string_view text, std::size_t columns, std::size_t maxRows,
                                   std::string_view ellipsis) {
    std::vector<std::string> rows;
    if (columns == 0 || maxRows == 0) return rows;
    std::string clean;
    for (const char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        clean += c == '\n' || (ch >= 0x20 && ch < 0x7F) ? c : '?';
    }
    bool cut = false;
    std::string_view rest = clean;
    while (!rest.empty()) {
        if (rows.size() == maxRows) {
            cut = true;
            break;
        }
        const auto lineEnd = std::min(rest.find('\n'), rest.size());
        std::size_t take = lineEnd;
        if (lineEnd > columns) {
            // Break at the last space that fits; a word longer than the row is broken.
            const auto space = rest.substr(0, columns + 1).rfind(' ');
            take = space != std::string_view::npos && space > 0 ? space : columns;
        }
        std::string row(rest.substr(0, take));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(std::move(row));
        rest.remove_prefix(take);
        if (take == lineEnd && !rest.empty()) {
            rest.remove_prefix(1);  // the line break
        } else {
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
    if (cut) {
        auto& last = rows.back();
        while (last.size() + ellipsis.size() > columns && !last.empty()) last.pop_back();
        last += ellipsis;
    }
    while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
    if (rows.empty()) rows.emplace_back();
    return rows;
}

void reportStatus(std::string_view text) {
    if (!text.empty()) fmt::print(stderr, "retrace: {}\n", text);
}

}  // namespace retrace::host
