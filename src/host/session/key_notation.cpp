/*
 * Turns key names and --keys scripts into PC/AT scan codes. A name is looked up in the kKeys table
 * first, then in computed ranges for digits, letter rows, F1..F10 and raw sc: make codes, and
 * keyNameOf walks the same order backwards. parseKeyItems splits comma-separated KEY@FRAME items
 * into KeyEvents that hold press and release bytes. KeyScript then sorts those bytes into ones
 * typed ahead before the run and ones keyed by frame, and keysAfterFrame hands the keyed ones out.
 */
#include "host/session/key_notation.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace retrace::host {
namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t make;
    bool extended;
};

// Extended entries share make codes with plain keys and differ only by the E0h prefix, so every
// lookup compares both fields. Both lookups scan this table before any computed range, so f11 and
// f12 come from here.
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

// A letter's make code is its row's start plus its place in the row: 'e' is 0x10 + 2 = 0x12, and
// 'a' is 0x1E.
constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};

}  // namespace

std::optional<std::uint64_t> parseWhole(std::string_view s, int base) {
    std::uint64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v, base);
    // from_chars takes no sign, fails on overflow and stops at the first foreign character, so
    // requiring that it reached the end rejects text like "12x".
    if (s.empty() || ec != std::errc{} || p != end) return std::nullopt;
    return v;
}

std::string lowerCase(std::string_view s) {
    std::string out(s);
    // tolower gets an unsigned char because a negative char is outside its domain.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<KeyName> keyByName(std::string_view rawName) {
    const std::string name = lowerCase(rawName);
    for (const auto& k : kKeys) {
        if (k.name == name) return KeyName{k.make, k.extended};
    }
    // A lone character is a digit or a letter: '1'..'9' map to 0x02..0x0A and '0' to 0x0B. A bare
    // "f" lands here as the letter, before the function-key branch.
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
        // f1..f10 sit at 0x3B..0x44, so f1 is 0x3A + 1. Leading zeros pass parseWhole, so "f01" is
        // also F1.
        if (const auto n = parseWhole(std::string_view(name).substr(1), 10); n && *n >= 1 && *n <= 10) {
            return KeyName{static_cast<std::uint8_t>(0x3A + *n), false};
        }
    }
    if (name.starts_with("sc:")) {
        const std::string_view hex = std::string_view(name).substr(3);
        const auto v = parseWhole(hex, 16);
        if (!v) return std::nullopt;
        // Up to two digits give a plain make code, and four must begin E0, as "sc:E01C" does.
        // Values from 80h up are refused.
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

std::string keyNameOf(std::uint8_t make, bool extended) {
    for (const auto& k : kKeys) {
        if (k.make == make && k.extended == extended) return std::string(k.name);
    }
    if (!extended) {
        if (make >= 0x02 && make <= 0x0A) return std::string(1, static_cast<char>('1' + (make - 0x02)));
        if (make == 0x0B) return "0";
        for (std::size_t row = 0; row < 3; ++row) {
            // make is promoted to int here, so a code below the row start gives a negative offset,
            // which the check rejects.
            const auto at = make - kLetterRowStart[row];
            if (at >= 0 && static_cast<std::size_t>(at) < kLetterRows[row].size()) {
                return std::string(1, kLetterRows[row][static_cast<std::size_t>(at)]);
            }
        }
        if (make >= 0x3B && make <= 0x44) return "f" + std::to_string(make - 0x3A);
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    // An unnamed key prints as two uppercase hex digits, so 0x54 becomes "sc:54". keyByName
    // lowercases before parsing, so the name reads back as the same key.
    return std::string(extended ? "sc:E0" : "sc:") + kHex[make >> 4] + kHex[make & 15];
}

namespace {

// A frame number, or -1 for "start"; nullopt for neither.
std::optional<std::int64_t> parseFrame(std::string_view framePart) {
    if (lowerCase(framePart) == "start") return -1;
    const auto n = parseWhole(framePart, 10);
    if (!n || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2)) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

}  // namespace

std::optional<std::vector<KeyEvent>> parseKeyItems(std::string_view text, std::string& error) {
    std::vector<KeyEvent> events;
    std::size_t pos = 0;
    // Empty text or a trailing comma leaves an empty final item, which ends the loop. An empty
    // item anywhere else is an error.
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string_view item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            if (comma == text.size()) break;
            error = "--keys: empty item between commas";
            return std::nullopt;
        }
        // The last '@' splits the key from the frame, so everything after it must be a frame
        // number or "start".
        const auto at = item.rfind('@');
        if (at == std::string_view::npos) {
            error = "--keys: '" + std::string(item) + "': expected KEY@FRAME";
            return std::nullopt;
        }
        std::string_view keyPart = item.substr(0, at);
        const std::string_view framePart = item.substr(at + 1);
        const auto frame = parseFrame(framePart);
        if (!frame) {
            error = "--keys: '" + std::string(item) + "': frame '" + std::string(framePart) + "' is not a frame number or 'start'";
            return std::nullopt;
        }
        // raw: passes exactly one byte through, with no release byte added.
        if (lowerCase(keyPart).starts_with("raw:")) {
            const std::string_view hex = keyPart.substr(4);
            const auto v = parseWhole(hex, 16);
            if (hex.size() != 2 || !v) {
                error = "--keys: '" + std::string(item) + "': raw: takes two hex digits, one byte (raw:E0)";
                return std::nullopt;
            }
            events.push_back(KeyEvent{*frame, {static_cast<std::uint8_t>(*v)}});
            continue;
        }
        // A '+' prefix sends only the press and a '-' only the release. A lone "-" is looked up as
        // a name instead.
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
            error = "--keys: '" + std::string(item) + "': '" + std::string(keyPart) +
                    "' is not a make code: sc:XX takes hexadecimal 01..7F, sc:E0XX E001..E07F (the release codes, "
                    "80h up, follow by themselves)";
            return std::nullopt;
        }
        if (!key) {
            error = "--keys: '" + std::string(item) + "': unknown key '" + std::string(keyPart) +
                    "' (names: esc, kpminus, kpplus, space, a..z, 0..9, f1..f12, ..., or sc:XX)";
            return std::nullopt;
        }
        // The press comes first, then the release, each led by E0h for extended keys: "up@5" gives
        // E0 48 E0 C8 at frame 5.
        KeyEvent e{*frame, {}};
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

// Items at "start" (frame -1) join typedAhead_ in script order, and every other item is stored
// under its frame.
KeyScript::KeyScript(const std::vector<KeyEvent>& events) {
    for (const auto& e : events) {
        if (e.frame < 0) {
            typedAhead_.insert(typedAhead_.end(), e.scanCodes.begin(), e.scanCodes.end());
        } else {
            byFrame_.emplace(e.frame, e.scanCodes);
        }
    }
}

// Records the frame as delivered and appends the bytes of every event stored for exactly that
// frame. A frame with no events adds nothing.
void KeyScript::keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) {
    delivered_ = frame;
    const auto [first, last] = byFrame_.equal_range(frame);
    for (auto it = first; it != last; ++it) {
        for (const std::uint8_t b : it->second) out.add(b);
    }
}

// Typed-ahead bytes do not count, so a script with only start items is exhausted from the outset.
bool KeyScript::exhausted() const { return byFrame_.empty() || delivered_ >= lastFrame(); }

// The highest frame that holds keys, or -1 when there is none.
std::int64_t KeyScript::lastFrame() const { return byFrame_.empty() ? -1 : byFrame_.rbegin()->first; }

}  // namespace retrace::host
