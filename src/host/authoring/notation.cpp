#include "host/authoring/notation.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "host/authoring/end_screen_text.hpp"
#include "host/authoring/source_manifest.hpp"
#include "host/authoring/tile_orders.hpp"

namespace retrace::host::authoring {
namespace {

// "{names}" in a setting's values stands for the list of names the reader knows.
constexpr std::array kSettings = {
    SettingNote{"", "banner", "text of at most 32 bytes, characters U+0000..U+00FF",
                "names the tool that made the image; the player never reads it. Usual: \"retrace pack 0.1\""},
    SettingNote{"", "keep-broken-limits", "true or false",
                "pack keeps limits the player relies on broken, as they are (unpack writes it for an image that "
                "broke them). Usual: false"},
    SettingNote{"effects", "start", "{names}, or the effect's number", "what happens to the text screen first. Usual: fade-out"},
    SettingNote{"effects", "intro", "{names}, or the effect's number", "how the picture comes in. Usual: fade-in"},
    SettingNote{"effects", "outro", "{names}, or the effect's number", "how the picture leaves after Esc. Usual: fade-out"},
    SettingNote{"effects", "intro-slide-speed", "scan lines a frame, a number that divides 400",
                "the speed of the slide intro. Usual: 4"},
    SettingNote{"effects", "outro-slide-speed", "scan lines a frame, 1..32767", "the speed of the slide outro. Usual: 4"},
    SettingNote{"effects", "tiles-in", "{names}, or a list of 160 tile codes 0xRC: row R 0..9, column C 0..F",
                "the order in which the tiles intro lays the 16 x 10 tiles of 20 x 20 pixels. Usual: rows"},
    SettingNote{"effects", "tiles-out", "as tiles-in", "the order in which the tiles outro takes them away. Usual: rows"},
    SettingNote{"palette", "file", "a file name, beside intro.toml",
                "the show's 256 colours by position, as a GIMP palette (.gpl) or as lines of RRGGBB (.hex); "
                "positions the file does not reach are black. Usual: palette.gpl when the folder holds one; "
                "without a palette file, picture.png's own palette is the show's"},
    SettingNote{"palette", "pin", "a list of positions 0..255, as [200, 201]",
                "where one colour stands at several positions, the pixels of that colour go to the pinned one "
                "(else to the first position that holds it)"},
    SettingNote{"picture", "file", "a file name",
                "the 320 x 200 picture, a PNG in the palette's colours. Usual: picture.png"},
    SettingNote{"font", "file", "a file name",
                "the 320 x 200 font sheet, a PNG in the palette's colours. Usual: font.png"},
    SettingNote{"font", "width", "pixels, 1..255", "the glyphs' width. Usual: 16"},
    SettingNote{"font", "height", "pixels, at least 1; (320 + width) x height at most 18500",
                "the glyphs' height, and the band's. Usual: 16"},
    SettingNote{"font", "first", "one character, or a code 0..255",
                "the character whose glyph is the grid's first cell; the cells follow left to right, top to bottom, "
                "one code each. Usual: \" \" (32)"},
    SettingNote{"font", "x", "pixels, 0..319", "the grid's left edge on the sheet. Usual: 0"},
    SettingNote{"font", "y", "pixels, 0..199", "the grid's top edge on the sheet. Usual: 0"},
    SettingNote{"font", "cell-width", "pixels, 1..320", "the width of a cell of the grid. Usual: the glyph width"},
    SettingNote{"font", "cell-height", "pixels, 1..200", "the height of a cell of the grid. Usual: the glyph height"},
    SettingNote{"font", "columns", "1..320", "cells a row. Usual: as many as fit across from x"},
    SettingNote{"font", "count", "0..256 - first", "cells in the grid. Usual: every cell that fits, up to code 255"},
    SettingNote{"font", "fold-case", "true or false",
                "a..z take A..Z's glyphs where the grid has no cell for them. Usual: true with a grid"},
    SettingNote{"font", "offsets", "a list of 256 sheet offsets, y x 320 + x",
                "instead of a grid: where each code's glyph starts on the sheet (unpack writes it where no grid fits)"},
    SettingNote{"font.glyphs", "\"C\"", "a sheet offset, or another character",
                "one code's glyph: \"~\" = 1234 puts it at that offset, \"~\" = \"-\" gives it the glyph of \"-\""},
    SettingNote{"scroll", "script", "a file name", "the scroll script. Usual: script.txt"},
    SettingNote{"scroll", "speed", "pixels a frame, 0..width", "the scroll speed at the start. Usual: 2"},
    SettingNote{"scroll", "row", "a screen row, 0..199",
                "the band's top row; the band is height rows tall and shows whole when row + height is at most 200. "
                "Usual: 180"},
    SettingNote{"scroll", "screen-offset", "0..65535, 320 a row",
                "instead of row: the band's first pixel in video memory, for images that put it off the rows"},
    SettingNote{"end-screen", "file", "a file name", "the end screen. Usual: endscreen.txt"},
    SettingNote{"end-screen", "length", "bytes, 0..4000, 160 a row",
                "how much of the end screen is put on the text screen. Usual: the rows written"},
    SettingNote{"end-screen", "line-breaks", "0..24",
                "line breaks printed at the end, so that the DOS prompt comes below the screen. Usual: as many as "
                "the rows written"},
    SettingNote{"end-screen", "exit-text", "text, at most 50 bytes",
                "instead of line-breaks: printed at the end, up to its first \"$\""},
    SettingNote{"patch", "field", "a field name of the content image",
                "[[patch]] tables write bytes over what the settings make; unpack writes them for bytes no setting "
                "makes"},
    SettingNote{"patch", "at", "a byte offset in the field", "where the bytes go. Usual: 0"},
    SettingNote{"patch", "bytes", "hexadecimal digits, two a byte", "the bytes"},
};

constexpr std::array kTags = {
    TagNote{"restart", "{restart}", "E7h", "reading goes back to byte 0"},
    TagNote{"faster", "{faster}, {faster N}", "F2h, N times", "the scroll speed goes up by 1, N times"},
    TagNote{"slower", "{slower}, {slower N}", "F3h, N times", "the scroll speed goes down by 1, N times"},
    TagNote{"cycle", "{cycle FIRST END DELAY}", "FAh and 3 bytes",
            "rotates colours FIRST..END-1 by one place every DELAY+1 frames, until dropped"},
    TagNote{"drop", "{drop}", "FCh", "stops the newest cycle; its colours stay as they are"},
    TagNote{"drop-restore", "{drop-restore}", "FBh", "stops the newest cycle; its colours go back to the palette's"},
    TagNote{"copy", "{copy FIRST END DEST}", "FDh and 3 bytes",
            "copies the palette's colours FIRST..END-1 to the colours from DEST on"},
    TagNote{"pause", "{pause FRAMES}", "{slower S}, FRAMES spaces, {faster S}",
            "the band stands still for FRAMES frames (S: the speed at that point)"},
    TagNote{"0x", "{0xE7 200 0x00*12}", "as written",
            "bytes by value, decimal or hexadecimal; *N repeats one. Any byte, text or command"},
    TagNote{"#", "{# a comment}", "nothing", "a comment"},
};

std::vector<std::string_view> namesFor(const SettingNote& s) {
    if (s.section == "effects" && (s.key == "start" || s.key == "intro" || s.key == "outro")) return effectNames(s.key);
    if (s.section == "effects" && s.key == "tiles-in") return tileOrderNames();
    return {};
}

std::string joinedNames(const std::vector<std::string_view>& names, std::string_view last = " or ") {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += fmt::format("{}`{}`", i == 0 ? "" : i + 1 == names.size() ? last : ", ", names[i]);
    }
    return out;
}

std::string settingsText() {
    std::string out;
    std::string_view section = "-";
    for (const auto& s : kSettings) {
        if (s.section != section) {
            section = s.section;
            out += section.empty() ? "\n### At the top, before any section\n\n"
                   : section == "patch" ? "\n### `[[patch]]`, any number of them\n\n"
                                        : fmt::format("\n### `[{}]`\n\n", section);
        }
        std::string values(s.values);
        if (const auto at = values.find("{names}"); at != std::string::npos) values.replace(at, 7, joinedNames(namesFor(s)));
        out += fmt::format("- `{}` ({}): {}.\n", s.key, values, s.meaning);
    }
    return out;
}

std::string tagsText() {
    std::string out;
    for (const auto& t : kTags) out += fmt::format("- `{}` ({}): {}.\n", t.form, t.bytes, t.meaning);
    return out;
}

constexpr std::string_view kIntroduction = R"(An intro's sources are a folder. `intro.toml`, the manifest, holds every setting and names
the files beside it: `palette.gpl` (the show's 256 colours by position), `picture.png` (the
320 x 200 picture), `font.png` (the 320 x 200 font sheet), `script.txt` (the scroll text) and
`endscreen.txt` (the text screen left at the end).

`retrace new FOLDER` writes a working intro to start from. `retrace unpack IMAGE FOLDER`
writes the sources of any content image, and `retrace pack FOLDER -o IMAGE` makes the image
again, byte for byte. Every command that takes an image takes a source folder too, packed in
memory: `retrace play FOLDER --watch` plays it again on every save, and `retrace check FOLDER`
lists the limits it breaks and what will not show as drawn. Errors and warnings name the
file, the line and the column, and the fix.

Units: positions and sizes are pixels; times are frames, 70 a second (70.086 exactly);
colours are palette positions 0..255; a range FIRST..END leaves END out.
)";

constexpr std::string_view kManifestPart = R"(
## intro.toml: the settings

A TOML file: `key = value` lines under `[section]` headers, `#` comments. Every setting may
be left out and then takes its usual value. An unknown section or setting is an error that
names the nearest known one.
)";

constexpr std::string_view kPalettePart = R"(
## The palette and the pictures

Colour cycles and copies name palette positions, so the order of the palette matters. Pixel
editors, though, reorder and merge a PNG's palette freely (ImageMagick, for one, keeps only
the colours used, in an order of its own). The palette file holds the positions instead, and
`picture.png` and `font.png` may be palette PNGs in any order, or RGB. Each pixel is matched
to the palette file by colour:

- an index whose colour in the PNG is the palette file's colour at that position keeps it
  (a file saved with the palette as it was keeps every position);
- any other pixel takes the position its colour is pinned to (`pin` in `[palette]`), or else
  the first position that holds its colour;
- a colour the palette file lacks is an error naming the pixel; with `--quantize` it takes the
  nearest colour the palette holds, and a warning counts them.

Colours are compared as the VGA holds them, 6 bits a component. Without a palette file,
`picture.png` must be a palette PNG whose palette is the show's; `--quantize` then numbers an
RGB picture's colours in order of first appearance. A cycle or copy over colours no pixel of
the picture or the font sheet has is a warning: it changes nothing on screen.
)";

constexpr std::string_view kScriptPart = R"(
## script.txt: the scroll script

The script is 4,000 bytes that the band reads from the front, one glyph at a time, over and
over. A byte's glyph is the font sheet's cell for that code (the grid of `[font]`, from
`first` on): the script knows codes, not code pages.

Text is written as itself: each printable ASCII character (20h..7Eh) is that byte. Anything
else is written in a tag, between braces:

{tags}
- `{{` writes `{`.
- A line break writes one space, except after a line that ends with a tag and at the end of
  the file, where it writes nothing.
- Bytes past the 4,000 are an error; the bytes not written are 00h.
- A character outside ASCII is an error that gives its code in code page 437, the order of
  DOS fonts: `Ü` is `{0x9A}`. Whether that shows an Ü depends on the font sheet's cell.

Things to know about the commands:

- **END is exclusive.** `{cycle 128 160 1}` rotates colours 128 to 159. END is one byte, at
  most 255, so colour 255 can never be in a cycle (nor be a source of `{copy}`): keep it for a
  colour that stays.
- **DELAY counts frames between steps.** `{cycle 128 160 0}` moves every frame, `{cycle 128
  160 1}` every second frame (35 steps a second).
- At most 20 cycles run at once. Each `{cycle}` of a pass of the script needs its `{drop}` or
  `{drop-restore}` in the same pass (before `{restart}`), and the `{faster}` and `{slower}` of
  a pass must add up to none, or the show cannot run forever. `retrace check` says where
  either is broken.
- The speed stays between 0 and the glyph width. Glyphs are drawn the smallest multiple of
  the speed that reaches width - 1 apart: at a speed that divides width - 1 (1, 3, 5 and 15
  for 16-wide glyphs), each glyph's last column lies under the next glyph, so leave it blank.
- The player never reads past the first `{restart}`: unpack writes what lies there after a
  comment that says so.
)";

constexpr std::string_view kEndScreenPart = R"(
## endscreen.txt: the end screen

The text screen the intro leaves when it ends: 80 columns by 25 rows, one line of the file a
row. Characters are code page 437 as Unicode (what DOS shows: `╔═╗`, `░▒▓█`, `é`, `Ü`, `☺`).
A character code page 437 does not have is an error that names it.

Colours are tags that hold from there on, across rows, until the next one:

    {yellow on blue}     foreground yellow, background blue
    {white on red blink} blinking
    {light-cyan}         the foreground alone
    {on black}           the background alone
    {attr 0x1E}          the attribute byte by value
    {# a comment}        nothing; "{{" writes "{"

- The colours: {colours}. Backgrounds take the first eight only.
- The colour starts as light-grey on black.
- **A row shorter than 80 characters is filled with spaces to column 80 in the colour at its
  end.** Missing rows are filled the same way. So to draw a blue box on black, switch back to
  `{on black}` after the box's right edge on each row, or the rest of the row comes out blue.
- The image keeps the rows up to the last one that holds anything but spaces in the start
  colour (`length` in `[end-screen]`, 160 bytes a row); the rows after it are blank on screen.
)";

std::string replaced(std::string_view text, std::string_view from, const std::string& to) {
    std::string out(text);
    if (const auto at = out.find(from); at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

// ---- Markdown to roff: the few forms the page uses (headings, paragraphs, items, code) ----

std::string roffInline(std::string_view text) {
    std::string out;
    bool code = false;
    bool bold = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '`') {
            code = !code;
            out += code ? "\\fB" : "\\fR";
        } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '*' && !code) {
            bold = !bold;
            out += bold ? "\\fB" : "\\fR";
            ++i;
        } else if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && code) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// A line of text as roff reads it: one that starts with a dot or an apostrophe is text too.
std::string roffLine(std::string_view text) {
    const std::string line = roffInline(text);
    return (line.starts_with('.') || line.starts_with('\'') ? "\\&" : "") + line + "\n";
}

std::string toRoff(std::string_view markdown) {
    std::string out;
    std::string paragraph;  // joined lines of a paragraph or an item
    bool item = false;
    const auto flush = [&] {
        if (paragraph.empty()) return;
        out += item ? ".IP \\(bu 2\n" : ".PP\n";
        out += roffLine(paragraph);
        paragraph.clear();
        item = false;
    };
    bool inCode = false;
    std::size_t at = 0;
    while (at < markdown.size()) {
        const auto eol = std::min(markdown.size(), markdown.find('\n', at));
        const std::string_view line = markdown.substr(at, eol - at);
        at = eol + 1;
        const bool codeLine = line.starts_with("    ") && (inCode || paragraph.empty());
        if (inCode && !codeLine) {
            out += ".fi\n.RE\n";
            inCode = false;
        }
        if (codeLine) {
            flush();
            if (!inCode) out += ".PP\n.RS 4\n.nf\n";
            inCode = true;
            out += roffLine(line.substr(4));
        } else if (line.starts_with("# ")) {
            flush();
        } else if (line.starts_with("## ")) {
            flush();
            std::string title(line.substr(3));
            std::ranges::transform(title, title.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
            out += ".SH " + roffInline(title) + "\n";
        } else if (line.starts_with("### ")) {
            flush();
            out += ".SS " + roffInline(line.substr(4)) + "\n";
        } else if (line.empty()) {
            flush();
        } else if (line.starts_with("- ")) {
            flush();
            item = true;
            paragraph = line.substr(2);
        } else {
            const auto start = line.find_first_not_of(' ');
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line.substr(start);
        }
    }
    flush();
    if (inCode) out += ".fi\n.RE\n";
    return out;
}

}  // namespace

std::span<const SettingNote> manifestSettings() { return kSettings; }

std::vector<std::string_view> settingKeys(std::string_view section) {
    std::vector<std::string_view> keys;
    const auto add = [&](std::string_view k) {
        if (std::ranges::find(keys, k) == keys.end()) keys.push_back(k);
    };
    for (const auto& s : kSettings) {
        if (s.section == section) add(s.key);
        const std::string_view sub = s.section.substr(0, s.section.find('.'));
        if (section.empty() && !s.section.empty()) add(sub);
        if (!section.empty() && s.section.starts_with(section) && s.section.size() > section.size() &&
            s.section[section.size()] == '.') {
            add(s.section.substr(section.size() + 1));
        }
    }
    return keys;
}

std::span<const TagNote> scriptTags() { return kTags; }

std::string scriptTagList() {
    std::string out;
    for (const auto& t : kTags) {
        if (t.name == "0x") {
            out += "byte values such as {0x41}, ";
        } else if (t.name == "#") {
            out += "and {# comments}";
        } else {
            out += fmt::format("{}, ", t.name);
        }
    }
    return out;
}

std::string introReferenceMarkdown() {
    std::string colours;
    const auto names = colourNames();
    colours = joinedNames(std::vector<std::string_view>(names.begin(), names.end()), " and ");
    std::string out = "# retrace-intro: an intro's sources\n\n";
    out += "<!-- Written by retrace_generate_docs from the lists the readers use; do not edit. -->\n\n";
    out += kIntroduction;
    out += kManifestPart;
    out += settingsText();
    out += kPalettePart;
    out += replaced(kScriptPart, "{tags}\n", tagsText());
    out += replaced(kEndScreenPart, "{colours}", colours);
    out += "\n## See also\n\nretrace(1): the commands, with `retrace COMMAND --help`.\n";
    return out;
}

std::string introReferenceManPage(std::string_view version) {
    std::string out = fmt::format(".TH RETRACE-INTRO 5 \"\" \"retrace {}\" \"File Formats\"\n", version);
    out += ".SH NAME\nretrace-intro \\- an intro's sources: intro.toml, the palette, script.txt and endscreen.txt\n";
    out += ".SH DESCRIPTION\n";
    std::string body = introReferenceMarkdown();
    // The title and the note on how the page is made are the Markdown file's own.
    if (const auto first = body.find("\n\n", body.find("-->")); first != std::string::npos) body = body.substr(first + 2);
    out += toRoff(body);
    return out;
}

}  // namespace retrace::host::authoring
