#include "host/session/key_script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host {
namespace {

// A frame number, or -1 for "start".
std::int64_t parseFrame(std::string_view item, std::string_view framePart) {
    if (lowerCase(framePart) == "start") return -1;
    const auto n = parseWhole(framePart, 10);
    if (!n || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2)) {
        throw InputError(fmt::format("--keys: '{}': frame '{}' is not a frame number or 'start'", item, framePart));
    }
    return static_cast<std::int64_t>(*n);
}

}  // namespace

std::vector<KeyEvent> parseKeyScript(std::string_view text) {
    std::vector<KeyEvent> events;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string_view item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            if (comma == text.size()) break;
            throw InputError("--keys: empty item between commas");
        }
        const auto at = item.rfind('@');
        if (at == std::string_view::npos) {
            throw InputError(fmt::format("--keys: '{}': expected KEY@FRAME", item));
        }
        std::string_view keyPart = item.substr(0, at);
        const std::string_view framePart = item.substr(at + 1);
        const std::int64_t frame = parseFrame(item, framePart);
        if (lowerCase(keyPart).starts_with("raw:")) {
            const std::string_view hex = keyPart.substr(4);
            const auto v = parseWhole(hex, 16);
            if (hex.size() != 2 || !v) {
                throw InputError(fmt::format("--keys: '{}': raw: takes two hex digits, one byte (raw:E0)", item));
            }
            events.push_back(KeyEvent{frame, {static_cast<std::uint8_t>(*v)}});
            continue;
        }
        bool press = true, release = true;
        if (keyPart.starts_with('+')) {
            release = false;
            keyPart.remove_prefix(1);
        } else if (keyPart.starts_with('-') && keyPart.size() > 1) {
            press = false;
            keyPart.remove_prefix(1);
        }
        const auto key = keyByName(keyPart);
        if (!key && lowerCase(keyPart).starts_with("sc:")) {
            throw InputError(fmt::format("--keys: '{}': '{}' is not a make code: sc:XX takes hexadecimal 01..7F, "
                                         "sc:E0XX E001..E07F (the release codes, 80h up, follow by themselves)",
                                         item, keyPart));
        }
        if (!key) {
            throw InputError(fmt::format("--keys: '{}': unknown key '{}' (names: esc, kpminus, kpplus, space, "
                                         "a..z, 0..9, f1..f12, ..., or sc:XX)",
                                         item, keyPart));
        }
        KeyEvent e{frame, {}};
        if (press) {
            if (key->extended) e.scanCodes.push_back(0xE0);
            e.scanCodes.push_back(key->make);
        }
        if (release) {
            if (key->extended) e.scanCodes.push_back(0xE0);
            e.scanCodes.push_back(static_cast<std::uint8_t>(key->make | 0x80));
        }
        events.push_back(std::move(e));
    }
    return events;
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
    if (out.count > before) {
        events_.push_back(KeyEvent{frame, {out.bytes.begin() + static_cast<std::ptrdiff_t>(before),
                                           out.bytes.begin() + static_cast<std::ptrdiff_t>(out.count)}});
    }
}

KeyScript::KeyScript(const std::vector<KeyEvent>& events) {
    for (const auto& e : events) {
        if (e.frame < 0) {
            typedAhead_.insert(typedAhead_.end(), e.scanCodes.begin(), e.scanCodes.end());
        } else {
            byFrame_.emplace(e.frame, e.scanCodes);
        }
    }
}

void KeyScript::keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) {
    delivered_ = frame;
    const auto [first, last] = byFrame_.equal_range(frame);
    for (auto it = first; it != last; ++it) {
        for (const std::uint8_t b : it->second) out.add(b);
    }
}

bool KeyScript::exhausted() const { return byFrame_.empty() || delivered_ >= lastFrame(); }

std::int64_t KeyScript::lastFrame() const { return byFrame_.empty() ? -1 : byFrame_.rbegin()->first; }

std::string keyFileScript(std::span<const std::uint8_t> bytes, std::string_view path) {
    std::string text, item;
    std::size_t items = 0, line = 1, column = 1, itemLine = 1, itemColumn = 1;
    const auto endItem = [&] {
        if (item.empty()) return;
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
