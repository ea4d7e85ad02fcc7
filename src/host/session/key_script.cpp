#include "host/session/key_script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host {
namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t make;
    bool extended;
};

constexpr NamedKey kKeys[] = {
    {"esc", 0x01, false},       {"minus", 0x0C, false},     {"equals", 0x0D, false},
    {"backspace", 0x0E, false}, {"tab", 0x0F, false},       {"enter", 0x1C, false},
    {"lctrl", 0x1D, false},     {"lshift", 0x2A, false},    {"rshift", 0x36, false},
    {"kpstar", 0x37, false},    {"lalt", 0x38, false},      {"space", 0x39, false},
    {"capslock", 0x3A, false},  {"numlock", 0x45, false},   {"scrolllock", 0x46, false},
    {"kp7", 0x47, false},       {"kp8", 0x48, false},       {"kp9", 0x49, false},
    {"kpminus", 0x4A, false},   {"kp4", 0x4B, false},       {"kp5", 0x4C, false},
    {"kp6", 0x4D, false},       {"kpplus", 0x4E, false},    {"kp1", 0x4F, false},
    {"kp2", 0x50, false},       {"kp3", 0x51, false},       {"kp0", 0x52, false},
    {"kpdot", 0x53, false},     {"f11", 0x57, false},       {"f12", 0x58, false},
    {"lbracket", 0x1A, false},  {"rbracket", 0x1B, false},  {"semicolon", 0x27, false},
    {"quote", 0x28, false},     {"backquote", 0x29, false}, {"backslash", 0x2B, false},
    {"comma", 0x33, false},     {"period", 0x34, false},    {"slash", 0x35, false},
    {"kpenter", 0x1C, true},    {"rctrl", 0x1D, true},      {"kpslash", 0x35, true},
    {"ralt", 0x38, true},       {"home", 0x47, true},       {"up", 0x48, true},
    {"pageup", 0x49, true},     {"left", 0x4B, true},       {"right", 0x4D, true},
    {"end", 0x4F, true},        {"down", 0x50, true},       {"pagedown", 0x51, true},
    {"insert", 0x52, true},     {"delete", 0x53, true},
};

constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};

std::optional<std::uint64_t> parseNumber(std::string_view s, int base) {
    std::uint64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v, base);
    if (s.empty() || ec != std::errc{} || p != end) return std::nullopt;
    return v;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A frame number, or -1 for "start".
std::int64_t parseFrame(std::string_view item, std::string_view framePart) {
    if (lower(framePart) == "start") return -1;
    const auto n = parseNumber(framePart, 10);
    if (!n || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2)) {
        throw InputError(fmt::format("--keys: '{}': frame '{}' is not a frame number or 'start'", item, framePart));
    }
    return static_cast<std::int64_t>(*n);
}

// The name of a key by its make code, or sc:XX / sc:E0XX.
std::string nameOf(std::uint8_t make, bool extended) {
    for (const auto& k : kKeys) {
        if (k.make == make && k.extended == extended) return std::string(k.name);
    }
    if (!extended) {
        if (make >= 0x02 && make <= 0x0A) return std::string(1, static_cast<char>('1' + (make - 0x02)));
        if (make == 0x0B) return "0";
        for (std::size_t row = 0; row < 3; ++row) {
            const auto at = make - kLetterRowStart[row];
            if (at >= 0 && static_cast<std::size_t>(at) < kLetterRows[row].size()) {
                return std::string(1, kLetterRows[row][static_cast<std::size_t>(at)]);
            }
        }
        if (make >= 0x3B && make <= 0x44) return fmt::format("f{}", make - 0x3A);
    }
    return extended ? fmt::format("sc:E0{:02X}", make) : fmt::format("sc:{:02X}", make);
}

}  // namespace

std::optional<KeyName> keyByName(std::string_view rawName) {
    const std::string name = lower(rawName);
    for (const auto& k : kKeys) {
        if (k.name == name) return KeyName{k.make, k.extended};
    }
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '1' && c <= '9') return KeyName{static_cast<std::uint8_t>(0x02 + (c - '1')), false};
        if (c == '0') return KeyName{0x0B, false};
        for (std::size_t row = 0; row < 3; ++row) {
            const auto at = kLetterRows[row].find(c);
            if (at != std::string_view::npos) {
                return KeyName{static_cast<std::uint8_t>(kLetterRowStart[row] + at), false};
            }
        }
    }
    if (name.size() >= 2 && name[0] == 'f') {
        if (const auto n = parseNumber(std::string_view(name).substr(1), 10); n && *n >= 1 && *n <= 10) {
            return KeyName{static_cast<std::uint8_t>(0x3A + *n), false};
        }
    }
    if (name.starts_with("sc:")) {
        const std::string_view hex = std::string_view(name).substr(3);
        const auto v = parseNumber(hex, 16);
        if (!v) return std::nullopt;
        if (hex.size() <= 2 && *v >= 0x01 && *v <= 0x7F) return KeyName{static_cast<std::uint8_t>(*v), false};
        if (hex.size() == 4 && (*v >> 8) == 0xE0 && (*v & 0xFF) >= 0x01 && (*v & 0xFF) <= 0x7F) {
            return KeyName{static_cast<std::uint8_t>(*v & 0xFF), true};
        }
    }
    return std::nullopt;
}

std::vector<std::string> keyNames() {
    std::vector<std::string> names;
    for (const auto& k : kKeys) names.emplace_back(k.name);
    names.emplace_back("a..z");
    names.emplace_back("0..9");
    names.emplace_back("f1..f12");
    names.emplace_back("sc:XX");
    names.emplace_back("sc:E0XX");
    return names;
}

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
        if (lower(keyPart).starts_with("raw:")) {
            const std::string_view hex = keyPart.substr(4);
            const auto v = parseNumber(hex, 16);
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
        if (!key && lower(keyPart).starts_with("sc:")) {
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
            const std::string name = nameOf(make, extended);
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
