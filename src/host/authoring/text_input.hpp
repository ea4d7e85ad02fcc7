// Reading hand-editable text files character by character, with errors that name the file,
// line and column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host::authoring {

struct TextPos {
    int line = 1;
    int column = 1;
};

// Throws InputError "FILE:LINE:COLUMN: message".
[[noreturn]] void failAt(std::string_view file, TextPos pos, std::string_view message);

// A UTF-8 text read one code point at a time. Malformed UTF-8 is an error at its place.
class TextReader {
public:
    TextReader(std::string_view text, std::string_view file) : text_(text), file_(file) {}

    [[nodiscard]] bool atEnd() const { return at_ >= text_.size(); }
    [[nodiscard]] TextPos pos() const { return pos_; }
    [[nodiscard]] std::string_view file() const { return file_; }
    // The next code point without taking it; -1 at the end.
    [[nodiscard]] std::int32_t peek() const;
    std::int32_t next();
    // Whether only line breaks (and nothing else) remain.
    [[nodiscard]] bool onlyLineBreaksLeft() const;
    [[noreturn]] void fail(std::string_view message) const { failAt(file_, pos_, message); }

private:
    std::int32_t decode(std::size_t at, std::size_t* length) const;

    std::string_view text_;
    std::string_view file_;
    std::size_t at_ = 0;
    TextPos pos_;
};

// A word inside a tag, with where it starts.
struct TagWord {
    std::string text;
    TextPos pos;
};

// Reads a tag's words after its opening "{" up to and including the closing "}". Tags end on
// their own line; an unclosed tag is an error at the "{" (tagPos).
std::vector<TagWord> readTagWords(TextReader& in, TextPos tagPos);

// A number word: decimal, or hexadecimal with 0x. Errors name the word's place.
std::uint32_t parseNumber(const TextReader& in, const TagWord& word, std::uint32_t max, std::string_view what);


}  // namespace retrace::host::authoring
