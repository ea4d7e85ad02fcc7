/*
 * Reads UTF-8 text one code point at a time while keeping the line and column, for messages that
 * name a place, and parses the words and numbers inside script tags. TextReader decodes at its
 * byte offset; peek looks ahead without moving and next moves on and updates the position. failAt
 * throws an InputError prefixed with file:line:column. readTagWords consumes a tag up to its
 * closing brace, and parseNumber turns one of its words into a bounded number.
 */
#include "host/authoring/text_input.hpp"

#include <charconv>

#include <fmt/format.h>

#include "host/common/cp437.hpp"
#include "host/common/errors.hpp"

namespace retrace::host::authoring {

void failAt(std::string_view file, TextPos pos, std::string_view message) {
    throw InputError(fmt::format("{}:{}:{}: {}", file, pos.line, pos.column, message));
}

// The lead byte gives the sequence length and its payload bits; each continuation byte adds six
// bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Errors name the reader's current position,
// not the offset passed in.
std::int32_t TextReader::decode(std::size_t at, std::size_t* length) const {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text_[i]); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) {
        *length = 1;
        return b0;
    }
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07u;
    } else {
        failAt(file_, pos_, "the file is not valid UTF-8 here");
    }
    // A sequence cut off by the end of the text is refused instead of read past the end.
    if (at + n > text_.size()) failAt(file_, pos_, "the file is not valid UTF-8 here");
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) failAt(file_, pos_, "the file is not valid UTF-8 here");
        cp = cp << 6 | (byte(at + i) & 0x3Fu);
    }
    *length = n;
    return static_cast<std::int32_t>(cp);
}

// Returns -1 at the end and leaves the position as it was.
std::int32_t TextReader::peek() const {
    if (atEnd()) return -1;
    std::size_t n = 0;
    return decode(at_, &n);
}

// Columns count code points, not bytes, and a line feed starts column 1 of the next line; a
// carriage return counts as a column.
std::int32_t TextReader::next() {
    if (atEnd()) return -1;
    std::size_t n = 0;
    const std::int32_t cp = decode(at_, &n);
    at_ += n;
    if (cp == '\n') {
        ++pos_.line;
        pos_.column = 1;
    } else {
        ++pos_.column;
    }
    return cp;
}

// True also when nothing is left.
bool TextReader::onlyLineBreaksLeft() const {
    for (std::size_t i = at_; i < text_.size(); ++i) {
        if (text_[i] != '\n' && text_[i] != '\r') return false;
    }
    return true;
}

// Splits a tag's contents into words at spaces and tabs and stops after the closing brace, which
// it consumes. Each word keeps the place of its first character. Example: "cycle 128 160 1}" gives
// four words. A missing brace is reported at tagPos, the tag's start.
std::vector<TagWord> readTagWords(TextReader& in, TextPos tagPos) {
    std::vector<TagWord> words;
    TagWord current;
    bool inWord = false;
    for (;;) {
        const std::int32_t c = in.peek();
        if (c < 0 || c == '\n' || c == '\r') failAt(in.file(), tagPos, "this tag has no closing \"}\" on its line");
        const TextPos here = in.pos();
        in.next();
        if (c == '}' || c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(current));
            current = {};
            inWord = false;
            if (c == '}') return words;
            continue;
        }
        if (c == '{') failAt(in.file(), here, "a \"{\" inside a tag (write it as {{ outside tags)");
        if (!inWord) {
            current.pos = here;
            inWord = true;
        }
        appendUtf8(current.text, static_cast<std::uint32_t>(c));
    }
}

// Reads decimal, or hex after 0x or 0X, with no sign or extra characters allowed. Example: "0xE7"
// gives 231. "0x" alone is too short to take the prefix, so it is read as decimal and refused at
// the x. A value beyond 64 bits fails the parse check; one above max fails the range check.
std::uint32_t parseNumber(const TextReader& in, const TagWord& word, std::uint32_t max, std::string_view what) {
    std::string_view s = word.text;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        failAt(in.file(), word.pos, fmt::format("expected {} (a number 0..{}), found \"{}\"", what, max, word.text));
    }
    if (value > max) {
        failAt(in.file(), word.pos, fmt::format("{} {} is out of range 0..{}", what, word.text, max));
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace retrace::host::authoring
