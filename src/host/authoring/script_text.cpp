/*
 * Converts a scroll script field to the brace notation and back. scriptToText walks the bytes once
 * and picks, for each byte, plain text, a named command tag, {pause N} or a by-value tag. Writer
 * breaks lines only where the parser reads the break back as the same bytes. ScriptParser reads
 * the notation character by character and turns each tag into bytes through push, which holds the
 * field's size limit and records each byte's text position. Both directions track the scroll speed
 * from a given start, so a {pause} written by one reads back as the same run of bytes.
 */
#include "host/authoring/script_text.hpp"

#include <cctype>

#include <fmt/format.h>

#include "host/authoring/notation.hpp"
#include "host/authoring/text_input.hpp"
#include "host/common/cp437.hpp"
#include "player/content/content_image.hpp"
#include "player/scroller/script.hpp"

namespace retrace::host::authoring {
namespace {

namespace cmd = player::scroller::command;
// Line length at which Writer breaks after a tag or in place of a space. Lines can run longer,
// since only those places may break.
constexpr std::size_t kLineTarget = 72;
constexpr std::size_t kRunForTag = 12;  // a run of one text byte this long is written as a tag
// The most items, each a byte or a run such as 0x00*5, that go in one by-value tag; the rest go
// into the next tag.
constexpr std::size_t kBytesPerTag = 16;

bool isText(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Tracks the line length and whether the last thing written was a tag, because the parser reads a
// line break after text as one space but after a tag as nothing. Each break Writer writes follows
// that rule, so the bytes come back the same.
class Writer {
public:
    void text(char c) {
        out_ += c;
        ++lineLength_;
        lastWasTag_ = false;
    }
    void tag(std::string_view t) {
        out_ += t;
        lineLength_ += t.size();
        lastWasTag_ = true;
        if (lineLength_ >= kLineTarget) newline();
    }
    // A line break in place of a single space, where that keeps the bytes.
    bool breakAtSpace() {
        // Declined after a tag, where the break would read back as nothing; on a short line; and
        // where the text already ends in a space, so no line ends in a trailing space.
        if (lastWasTag_ || lineLength_ < kLineTarget || out_.empty() || out_.back() == ' ') return false;
        forceBreak();
        return true;
    }
    void newline() {
        if (!lastWasTag_) return;  // only after a tag does a line break write nothing
        out_ += '\n';
        lineLength_ = 0;
        lastWasTag_ = false;  // a second line break would write a space
    }
    std::string finish() {
        // The final line break adds no byte, since the parser writes nothing for a line break at
        // the end.
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        return std::move(out_);
    }
    void forceBreak() {
        out_ += '\n';
        lineLength_ = 0;
        lastWasTag_ = false;
    }

private:
    std::string out_;
    std::size_t lineLength_ = 0;
    bool lastWasTag_ = false;
};

std::string byteItem(std::uint8_t b, std::size_t count) {
    return count > 1 ? fmt::format("0x{:02X}*{}", b, count) : fmt::format("0x{:02X}", b);
}

}  // namespace

std::string scriptToText(std::span<const std::uint8_t> script, std::optional<std::uint16_t> initialSpeed) {
    // Trailing 00h bytes are dropped, since bytes the parser does not write are 00h. The loops
    // stop at length, but the operand checks use the full field.
    std::size_t length = script.size();
    while (length > 0 && script[length - 1] == 0) --length;
    Writer w;
    bool restartSeen = false;
    std::size_t i = 0;
    const auto runOf = [&](std::size_t at) {
        std::size_t n = 1;
        while (at + n < length && script[at + n] == script[at]) ++n;
        return n;
    };
    // Whether the byte continues a by-value tag. A named command does only when its operands would
    // run past the field's end; any other byte does when it is not printable or starts a run of at
    // least kRunForTag. A false ends the tag, and the branches above take the byte.
    const auto writtenByValue = [&](std::size_t at) {
        const std::uint8_t c = script[at];
        if (!commandName(c).empty()) return player::scroller::operandCount(c) > 0 && at + static_cast<std::size_t>(player::scroller::operandCount(c)) >= script.size();
        return !isText(c) || runOf(at) >= kRunForTag;
    };
    // The speed as the text so far leaves it, counted the way {pause} counts it on reading.
    std::optional<std::uint16_t> speed = initialSpeed;
    // A pause: as many speed-downs as the speed, spaces, as many speed-ups.
    const auto pauseAt = [&](std::size_t at) {
        const std::size_t s = *speed;
        // Rejects speeds over 4000 and spans too short for s speed-downs, a space and s speed-ups.
        // E.g. at speed 2, the bytes down, down, three spaces, up, up match and become {pause 3}.
        if (s > 4000 || at + 2 * s + 1 > length) return false;
        for (std::size_t k = 0; k < s; ++k) {
            if (script[at + k] != cmd::kSpeedDown) return false;
        }
        if (script[at + s] != ' ') return false;
        const std::size_t spaces = runOf(at + s);
        if (spaces > 4000 || at + 2 * s + spaces > length) return false;
        for (std::size_t k = 0; k < s; ++k) {
            if (script[at + s + spaces + k] != cmd::kSpeedUp) return false;
        }
        return true;
    };
    while (i < length) {
        const std::uint8_t b = script[i];
        if (b == cmd::kRestart) {
            w.tag("{restart}");
            ++i;
            // The comment is written at the first restart only, and only when bytes follow it. As
            // a {# } tag it reads back as no bytes.
            if (!restartSeen && i < length) {
                w.newline();
                w.tag("{# the player never reads on from here}");
                w.newline();
            }
            restartSeen = true;
        } else if (b == cmd::kSpeedDown && speed && *speed > 0 && pauseAt(i)) {
            // Reached only with a known nonzero speed, since the parser rejects {pause} at speed
            // 0. i skips the downs, the spaces and the ups, which together leave the speed as it
            // was.
            const std::size_t spaces = runOf(i + *speed);
            w.tag(fmt::format("{{pause {}}}", spaces));
            i += *speed + spaces + *speed;
        } else if (b == cmd::kSpeedUp || b == cmd::kSpeedDown) {
            const std::size_t n = runOf(i);
            // A run of equal speed bytes becomes one tag with a count and moves the tracked speed
            // by that count; e.g. three speed-ups at speed 2 leave 5.
            if (speed) *speed = static_cast<std::uint16_t>(b == cmd::kSpeedUp ? *speed + n : *speed - n);
            w.tag(n > 1 ? fmt::format("{{{} {}}}", commandName(b), n) : fmt::format("{{{}}}", commandName(b)));
            i += n;
        } else if (player::scroller::operandCount(b) > 0 && i + static_cast<std::size_t>(player::scroller::operandCount(b)) < script.size()) {
            // The operand check uses the full field, not the trimmed length, so operands that lie
            // in the trailing zeros are still written as decimal numbers.
            w.tag(fmt::format("{{{} {} {} {}}}", commandName(b), script[i + 1], script[i + 2], script[i + 3]));
            i += 4;
        } else if (b == cmd::kDropCycleRestore || b == cmd::kDropCycle) {
            w.tag(fmt::format("{{{}}}", commandName(b)));
            ++i;
        } else if (isText(b) && runOf(i) < kRunForTag) {
            // A brace is doubled, since a single one opens a tag. A space may be written as
            // Writer's line break, which reads back as one space. That happens only when the space
            // is not the last byte, where the break would read as nothing, and is not followed by
            // another space.
            if (b == '{') {
                w.text('{');
                w.text('{');
            } else if (b == ' ' && i + 1 < length && script[i + 1] != ' ' && w.breakAtSpace()) {
                // written as the line break
            } else {
                w.text(static_cast<char>(b));
            }
            ++i;
        } else {
            // Bytes by value: other bytes, long runs, and a command whose parameters would lie
            // past the end of the field.
            std::string t = "{";
            std::size_t items = 0;
            while (i < length && items < kBytesPerTag && writtenByValue(i)) {
                const std::uint8_t c = script[i];
                // Only unnamed bytes merge into runs. A named command here is an operand command
                // cut off by the field's end, and it is written alone.
                const std::size_t n = commandName(c).empty() ? runOf(i) : 1;
                if (items > 0) t += ' ';
                t += byteItem(c, n);
                i += n;
                ++items;
            }
            t += '}';
            w.tag(t);
        }
    }
    return w.finish();
}

namespace {

// Script text to bytes: characters one by one, tags as their bytes, each byte's place kept.
class ScriptParser {
public:
    // places may be null. When given, one TextPos is appended for each byte pushed, after whatever
    // the vector already holds.
    ScriptParser(std::string_view text, std::string_view file, std::uint16_t initialSpeed, std::vector<TextPos>* places)
        : in_(text, file), file_(file), initialSpeed_(initialSpeed), places_(places) {}

    std::vector<std::uint8_t> parse() {
        bool lastWasTag = false;
        while (!in_.atEnd()) {
            const TextPos here = in_.pos();
            const std::int32_t c = in_.next();
            // A CR before an LF is skipped, so CRLF text reads like LF text.
            if (c == '\r' && in_.peek() == '\n') continue;
            if (c == '\n') {
                // A line break is a space, except after a tag or at the end.
                if (!lastWasTag && !in_.atEnd()) push(' ', here);
                // The flag is cleared, so of two line breaks after a tag only the first is silent.
                lastWasTag = false;
            } else if (c == '{' && in_.peek() == '{') {
                in_.next();
                push('{', here);
                lastWasTag = false;
            } else if (c != '{') {
                character(c, here);
                lastWasTag = false;
            } else {
                tag(here);
                lastWasTag = true;
            }
        }
        return std::move(bytes_);
    }

private:
    void push(std::uint8_t b, TextPos at) {
        // Checked before pushing, so the byte that would go past kScriptSize fails at the text
        // position that writes it.
        if (bytes_.size() == player::content::kScriptSize) failAt(file_, at, "the script runs past its 4000 bytes here");
        bytes_.push_back(b);
        if (places_ != nullptr) places_->push_back(at);
    }

    // The speed at the end of the bytes so far, read as the player reads them.
    [[nodiscard]] std::uint16_t speedNow() const {
        // Recounted from the first byte on each call. Operand bytes are skipped, so a cycle or
        // copy operand that equals a speed command is not counted. The 16-bit count wraps below 0,
        // and pause then rejects the result as over 4000.
        auto speed = initialSpeed_;
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            const auto b = bytes_[i];
            if (b == cmd::kSpeedUp) ++speed;
            if (b == cmd::kSpeedDown) --speed;
            i += static_cast<std::size_t>(player::scroller::operandCount(b));
        }
        return speed;
    }

    void character(std::int32_t c, TextPos here) {
        // A tab gets its own hint. Any other character outside 20h..7Eh fails with the value to
        // write instead, which is its code page 437 code where it has one.
        if (c < 0x20 || c > 0x7E) {
            if (c == '\t') failAt(file_, here, "a tab: write spaces, or {0x09} for the byte 09h");
            // The byte is the glyph's code on the artist's sheet; DOS fonts drew code page 437 there.
            const auto dos = c >= 0x80 ? unicodeToCp437(static_cast<std::uint32_t>(c)) : std::nullopt;
            std::string utf8;
            appendUtf8(utf8, static_cast<std::uint32_t>(c));
            failAt(file_, here,
                   dos ? fmt::format("character U+{:04X} \"{}\" is not printable ASCII: write its glyph's code by "
                                     "value; in code page 437, the DOS font order, it is {{0x{:02X}}}",
                                     c, utf8, *dos)
                   : c < 0x80 ? fmt::format("character U+{:04X} is not printable ASCII: write the byte by value, "
                                            "{{0x{:02X}}}",
                                            c, c)
                              : fmt::format("character U+{:04X} is neither printable ASCII nor in code page 437: "
                                            "write its glyph's code by value, as {{0xNN}}",
                                            c));
        }
        push(static_cast<std::uint8_t>(c), here);
    }

    void expectCount(const std::vector<TagWord>& words, std::size_t n) const {
        if (words.size() != n + 1) {
            failAt(file_, words[0].pos,
                   fmt::format("{{{}}} takes {} number{}, found {}", words[0].text, n, n == 1 ? "" : "s",
                               words.size() - 1));
        }
    }

    void tag(TextPos here) {
        const auto words = readTagWords(in_, here);
        if (words.empty()) return;
        const std::string& name = words[0].text;
        if (name.starts_with('#')) return;
        if (name == "restart" || name == "drop" || name == "drop-restore") {
            expectCount(words, 0);
            push(name == "restart" ? cmd::kRestart : name == "drop" ? cmd::kDropCycle : cmd::kDropCycleRestore, here);
        } else if (name == "faster" || name == "slower") {
            // The count is optional: {faster} writes one byte and {faster 3} writes three. More
            // than one number fails in expectCount.
            if (words.size() > 2) expectCount(words, 1);
            const auto n = words.size() == 2 ? parseNumber(in_, words[1], 4000, "a count") : 1;
            for (std::uint32_t k = 0; k < n; ++k) push(name == "faster" ? cmd::kSpeedUp : cmd::kSpeedDown, here);
        } else if (name == "cycle" || name == "copy") {
            withOperands(words, here);
        } else if (name == "pause") {
            pause(words, here);
        } else if (!name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) != 0)) {
            // The name is itself the first value here, so {65 66} writes two bytes.
            byteValues(words);
        } else {
            failAt(file_, words[0].pos,
                   fmt::format("unknown tag {{{}}}: known are {}", name, scriptTagList()));
        }
    }

    // {cycle FIRST END DELAY} and {copy FIRST END DESTINATION}.
    void withOperands(const std::vector<TagWord>& words, TextPos here) {
        const bool cycle = words[0].text == "cycle";
        expectCount(words, 3);
        push(cycle ? cmd::kAddCycle : cmd::kCopyPalette, here);
        static constexpr std::string_view kCycleArgs[] = {"first colour", "end colour", "delay"};
        static constexpr std::string_view kCopyArgs[] = {"first colour", "end colour", "destination colour"};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string_view what = cycle ? kCycleArgs[k] : kCopyArgs[k];
            // Read with the widest bound, so out-of-range values get the messages below rather
            // than parseNumber's. Each operand byte is placed at its own word.
            const auto value = parseNumber(in_, words[k + 1], 0xFFFFFFFF, what);
            if (value == 256 && k == 1) {
                failAt(file_, words[k + 1].pos,
                       fmt::format("end colour 256: the end is exclusive and one byte, 0..255, so a {} reaches colour "
                                   "254 at most and colour 255 can never take part",
                                   cycle ? "cycle" : "copy"));
            }
            if (value > 255) failAt(file_, words[k + 1].pos, fmt::format("{} {} is out of range 0..255", what, words[k + 1].text));
            push(static_cast<std::uint8_t>(value), words[k + 1].pos);
        }
    }

    // {pause FRAMES}: as many speed-downs as the speed, the spaces, as many speed-ups.
    void pause(const std::vector<TagWord>& words, TextPos here) {
        expectCount(words, 1);
        const auto frames = parseNumber(in_, words[1], 4000, "a number of frames");
        // The speed follows from all bytes pushed so far. E.g. at speed 3, {pause 5} writes 3
        // speed-downs, 5 spaces and 3 speed-ups, 11 bytes in all; {pause 0} writes only the downs
        // and the ups.
        const auto speed = speedNow();
        if (speed == 0) failAt(file_, here, "{pause} where the speed is 0 already: write spaces for the frames");
        if (speed > 4000) failAt(file_, here, fmt::format("{{pause}} where the speed is {}", speed));
        for (std::uint32_t k = 0; k < speed; ++k) push(cmd::kSpeedDown, here);
        for (std::uint32_t k = 0; k < frames; ++k) push(' ', here);
        for (std::uint32_t k = 0; k < speed; ++k) push(cmd::kSpeedUp, here);
    }

    // {0x41 65 0x20*3}: bytes by value, each maybe repeated.
    void byteValues(const std::vector<TagWord>& words) {
        for (const auto& word : words) {
            const auto star = word.text.find('*');
            TagWord value = word;
            std::uint32_t count = 1;
            // The count's position is the column just after the star, so an error in the count
            // points at the count itself.
            if (star != std::string::npos) {
                value.text = word.text.substr(0, star);
                TagWord countWord{word.text.substr(star + 1),
                                  TextPos{word.pos.line, word.pos.column + static_cast<int>(star) + 1}};
                count = parseNumber(in_, countWord, 4000, "a repeat count");
            }
            const auto b = static_cast<std::uint8_t>(parseNumber(in_, value, 255, "a byte value"));
            // Every repeat is placed at the start of the whole word; e.g. 0x20*3 writes three
            // spaces at one position.
            for (std::uint32_t k = 0; k < count; ++k) push(b, word.pos);
        }
    }

    TextReader in_;
    std::string_view file_;
    std::uint16_t initialSpeed_;
    std::vector<TextPos>* places_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::uint8_t> parseScriptText(std::string_view text, std::string_view file, std::uint16_t initialSpeed,
                                          std::vector<TextPos>* places) {
    return ScriptParser(text, file, initialSpeed, places).parse();
}

}  // namespace retrace::host::authoring
