/*
 * Converts between key scripts and the scan-code events they stand for, and vets key files.
 * parseKeyScript reads text through parseKeyItems, keyScriptText writes events back as text (such
 * as those a KeyLog records while it forwards a live source's keys), and keyFileScript checks each
 * item of a file where it stands before joining them for parseKeyScript.
 */
#include "host/session/key_script.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host {

std::vector<KeyEvent> parseKeyScript(std::string_view text) {
    std::string error;
    auto events = parseKeyItems(text, error);
    // parseKeyItems fills `error` whenever it gives nullopt, and that message becomes the
    // exception's text.
    if (!events) throw InputError(error);
    return std::move(*events);
}

std::string keyScriptText(const std::vector<KeyEvent>& events) {
    std::string text;
    const auto item = [&text](const std::string& key, std::int64_t frame) {
        if (!text.empty()) text += ',';
        text += key;
        text += '@';
        text += frame < 0 ? std::string("start") : std::to_string(frame);
    };
    for (const auto& e : events) {
        const auto& b = e.scanCodes;
        std::size_t i = 0;
        while (i < b.size()) {
            // A key: an optional E0 prefix, then a make or break code of 01..7F.
            const bool extended = b[i] == 0xE0 && i + 1 < b.size();
            const std::size_t n = extended ? 2 : 1;
            const std::uint8_t code = b[i + n - 1];
            const auto make = static_cast<std::uint8_t>(code & 0x7F);
            const bool prefix = code == 0xE0 || code == 0xE1;  // a prefix byte, not a key
            // Only the first byte goes out as raw:XX and the scan resumes at the next byte, so E0
            // E0 48 gives raw:E0 and then the extended key E0 48.
            if (make == 0 || prefix) {
                item(fmt::format("raw:{:02X}", b[i]), e.frame);
                ++i;
                continue;
            }
            const std::string name = keyNameOf(make, extended);
            const bool press = (code & 0x80) == 0;
            // A press followed at once by its release is one item.
            if (press && i + 2 * n <= b.size() && (!extended || b[i + n] == 0xE0) &&
                b[i + 2 * n - 1] == (make | 0x80)) {
                item(name, e.frame);
                i += 2 * n;
                continue;
            }
            item((press ? "+" : "-") + name, e.frame);
            i += n;
        }
    }
    return text;
}

void KeyLog::keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) {
    if (frame < 0 || live_ == nullptr) return;
    const std::size_t before = out.count;
    live_->keysAfterFrame(frame, out);
    // Only the bytes the live source appended after those already in `out` are kept, and a frame
    // that added none leaves no event.
    if (out.count > before) {
        events_.push_back(KeyEvent{frame, {out.bytes.begin() + static_cast<std::ptrdiff_t>(before),
                                           out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count)}});
    }
}



std::string keyFileScript(std::span<const std::uint8_t> bytes, std::string_view path) {
    std::string text, item;
    std::size_t items = 0, line = 1, column = 1, itemLine = 1, itemColumn = 1;
    const auto endItem = [&] {
        if (item.empty()) return;
        // The count is checked before the item is parsed, so the error comes when the item past
        // kMaxKeyItems ends.
        if (++items > kMaxKeyItems) {
            throw InputError(fmt::format("{}: more than {} keys: a key file holds at most that", path, kMaxKeyItems));
        }
        try {
            parseKeyScript(item);
        } catch (const InputError& e) {
            std::string_view why = e.what();
            if (why.starts_with("--keys: ")) why.remove_prefix(8);
            throw InputError(fmt::format("{}:{}:{}: {}", path, itemLine, itemColumn, why));
        }
        text += (text.empty() ? "" : ",") + item;
        item.clear();
    };
    for (const std::uint8_t b : bytes) {
        // Columns count bytes, so a tab is one column: in "a@1\n  b@x" the second item is reported
        // at 2:3.
        if (b == ',' || std::isspace(b) != 0) {
            endItem();
        } else if (b < 0x21 || b > 0x7E) {
            throw InputError(fmt::format("{}:{}:{}: byte {:02X}h is not part of the key notation", path, line, column, b));
        } else {
            if (item.empty()) {
                itemLine = line;
                itemColumn = column;
            }
            item += static_cast<char>(b);
        }
        if (b == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    endItem();
    if (text.empty()) throw InputError(fmt::format("{}: no keys in it", path));
    return text;
}

}  // namespace retrace::host
