#include "host/terminal/terminal_keys.hpp"

#include <string_view>
#include <utility>

namespace retrace::host::terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Make code of the key that types ch; 0 for none.
std::uint8_t makeCodeFor(std::uint8_t ch) {
    constexpr std::string_view kRowQ = "qwertyuiop";  // 10h..19h
    constexpr std::string_view kRowA = "asdfghjkl";   // 1Eh..26h
    constexpr std::string_view kRowZ = "zxcvbnm";     // 2Ch..32h
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
    if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(0x02 + ch - '1');
    if (const auto i = kRowQ.find(static_cast<char>(ch)); i != std::string_view::npos) return static_cast<std::uint8_t>(0x10 + i);
    if (const auto i = kRowA.find(static_cast<char>(ch)); i != std::string_view::npos) return static_cast<std::uint8_t>(0x1E + i);
    if (const auto i = kRowZ.find(static_cast<char>(ch)); i != std::string_view::npos) return static_cast<std::uint8_t>(0x2C + i);
    switch (ch) {
        case kEsc: return 0x01;
        case '0': return 0x0B;
        case '-': return 0x4A;  // keypad minus
        case '+': return 0x4E;  // keypad plus
        case '\r':
        case '\n': return 0x1C;
        case ' ': return 0x39;
        case '\t': return 0x0F;
        case 0x7F:
        case 0x08: return 0x0E;
        default: return 0;
    }
}

void press(std::vector<std::uint8_t>& out, std::uint8_t make) {
    if (make == 0) return;
    out.push_back(make);
    out.push_back(static_cast<std::uint8_t>(make | 0x80));
}

}  // namespace

InputDecoder::Decoded InputDecoder::feed(std::span<const std::uint8_t> input) {
    // A sequence held this long is no answer and no key: dropped.
    constexpr std::size_t kMaxHeld = 32;
    std::vector<std::uint8_t> bytes = std::move(held_);
    held_.clear();
    bytes.insert(bytes.end(), input.begin(), input.end());
    Decoded out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const std::uint8_t b = bytes[i++];
        if (b != kEsc) {
            press(out.codes, makeCodeFor(b));
            continue;
        }
        if (i == bytes.size() || (bytes[i] != '[' && bytes[i] != 'O')) {
            // Esc alone, or Esc and then another key in one read (typed fast, or batched over a
            // slow link).
            press(out.codes, 0x01);
            continue;
        }
        const std::uint8_t kind = bytes[i++];
        if (kind == '[') {
            // CSI: parameter and intermediate bytes up to a final byte 40h..7Eh.
            bool report = true;  // digits and one ';' so far: a cursor position report if it ends in R
            int semicolons = 0;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) {
                if (bytes[i] == ';') ++semicolons;
                else if (bytes[i] < '0' || bytes[i] > '9') report = false;
                ++i;
            }
            if (i == bytes.size()) {
                if (bytes.size() - start <= kMaxHeld) held_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
                break;
            }
            if (bytes[i] == 'R' && report && semicolons == 1) ++out.positionReports;
            ++i;
        } else {
            // SS3: the keypad in application mode sends its minus and plus this way.
            if (i == bytes.size()) {
                held_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
                break;
            }
            const std::uint8_t key = bytes[i++];
            if (key == 'm') press(out.codes, 0x4A);
            if (key == 'k') press(out.codes, 0x4E);
        }
    }
    return out;
}

std::vector<std::uint8_t> scanCodesForInput(std::span<const std::uint8_t> bytes) {
    InputDecoder decoder;
    return decoder.feed(bytes).codes;
}

}  // namespace retrace::host::terminal
