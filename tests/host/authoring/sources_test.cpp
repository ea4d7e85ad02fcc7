// Hand-written sources: defaults, the font grid, the script notation, and errors that name the
// file, line and column.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/end_screen_text.hpp"
#include "host/authoring/indexed_png.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"
#include "host/output/png.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// Writes a 320x200 palette PNG under name, with every pixel at index 3. Its 768 palette bytes
// count 0..767 wrapped to a byte, so entry n is (3n, 3n+1, 3n+2) mod 256, and entry 3 is (9, 10,
// 11).
void writeSheet(const ScratchFolder& folder, std::string_view name) {
    a::IndexedImage sheet;
    sheet.width = 320;
    sheet.height = 200;
    sheet.pixels.assign(64000, 3);
    sheet.paletteSize = 256;
    for (std::size_t i = 0; i < 768; ++i) sheet.rgb[i] = static_cast<std::uint8_t>(i);
    a::writeIndexedPng(folder.path() / name, sheet);
}

// Only a [font] section, a font sheet, a script and an end screen are written; the loop further
// down checks that the other settings keep a blank image's values.
TEST(AuthoringSources, AFewLinesMakeAnIntro) {
    const ScratchFolder folder;
    folder.write("intro.toml", "[font]\nwidth = 8\nheight = 8\nfirst = \"A\"\ncount = 26\n");
    writeSheet(folder, "font.png");
    folder.write("script.txt", "Hello\nworld{restart}\n");
    folder.write("endscreen.txt", "{yellow on blue}Bye\n\nsee you\n");
    auto bytes = a::packSources(folder.path());
    Image image;
    image.bytes = bytes;
    const auto v = image.view();
    // Cells run left to right from "A", 8 pixels each, so "B" sits at 8 and "Z", 25 cells on, at
    // 200.
    EXPECT_EQ(v.glyphOffset('A'), 0);
    EXPECT_EQ(v.glyphOffset('B'), 8);
    EXPECT_EQ(v.glyphOffset('Z'), 25 * 8);
    EXPECT_EQ(v.glyphOffset('h'), v.glyphOffset('H')) << "lower case takes the capitals' glyphs";
    EXPECT_EQ(v.glyphOffset('!'), 0) << "codes without a glyph hold 0";
    // The line break between the words becomes a space and {restart} becomes 0xE7. The line break
    // after {restart} adds no byte, so byte 12 is still 0.
    EXPECT_EQ(std::string(v.scrollScript().begin(), v.scrollScript().begin() + 12), "Hello world\xE7");
    EXPECT_EQ(v.scrollScript()[12], 0);
    // Font sheet pixels keep their PNG indices, so pixel 1234, like all of them, is 3.
    EXPECT_EQ(v.fontSheet()[1234], 3);
    // The usual start values elsewhere.
    const Image blank;
    // Settings the manifest leaves out must equal those of a blank Image, byte for byte.
    for (const auto offset : {field::kStartEffect, field::kIntroEffect, field::kOutroEffect, field::kScrollSpeed,
                              field::kBandScreenOffset, field::kTileOrderIn, field::kTileOrderOut + 159, field::kScriptPos}) {
        EXPECT_EQ(bytes[offset], blank.bytes[offset]) << "offset " << offset;
    }
    EXPECT_EQ(v.banner()[0], 'r');
    // The end screen: three rows written, the prompt below them.
    EXPECT_EQ(v.endScreenLength(), 3 * 160);
    EXPECT_EQ(v.endScreen()[0], 'B');
    // {yellow on blue} gives attribute 0x1E: background 1 in the high nibble and foreground 0xE in
    // the low one.
    EXPECT_EQ(v.endScreen()[1], 0x1E);
    EXPECT_EQ(v.endScreen()[2 * 160], 's');
    EXPECT_EQ(v.endScreen()[2 * 160 + 1], 0x1E) << "the colour carries on to later rows";
    // Three \n\r pairs, matching the three rows written, come before the '$'.
    EXPECT_EQ(std::string(v.exitFeedText().begin(), v.exitFeedText().begin() + 7), "\n\r\n\r\n\r$");
}

// Only the picture is a palette PNG here. font.png is RGB, so each of its colours must be found in
// the picture's palette.
TEST(AuthoringSources, APlainColourFontSheetTakesThePicturesColours) {
    const ScratchFolder folder;
    folder.write("intro.toml", "");
    writeSheet(folder, "picture.png");  // palette entry n: (3n, 3n+1, 3n+2) mod 256
    std::vector<std::uint8_t> rgb(320 * 200 * 3, 0);
    // Colour 20 of the picture: 8-bit (60, 61, 62), 6-bit (15, 15, 15).
    for (std::size_t i = 0; i < 320; ++i) rgb[3 * i] = 60, rgb[3 * i + 1] = 61, rgb[3 * i + 2] = 62;
    host::writePng(folder.path() / "font.png", rgb.data(), 320, 200);
    auto bytes = a::packSources(folder.path());
    // Row 0 of the font is (60, 61, 62), entry 20's colour, so it packs as index 20. Row 1 is
    // black, which is expected to be entry 0, whose (0, 1, 2) becomes (0, 0, 0) at six bits per
    // channel.
    EXPECT_EQ(bytes[field::kFontSheet + 5], 20);
    EXPECT_EQ(bytes[field::kFontSheet + 320], 0);

    // Pixel x 7, y 2 gets green 255, giving (0, 255, 0), a colour no entry of the picture's
    // palette has; the error names it as 7,2.
    rgb[3 * (2 * 320 + 7) + 1] = 255;  // a colour the picture has not
    host::writePng(folder.path() / "font.png", rgb.data(), 320, 200);
    try {
        (void)a::packSources(folder.path());
        ADD_FAILURE() << "no error";
    } catch (const host::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("pixel 7,2 is #00ff00, a colour the picture's palette does not hold"),
                  std::string::npos)
            << e.what();
    }
}

// The third argument of parseScriptText acts as the speed in force at the start. {pause 3} after
// {faster} (speed 3) writes three slowers (0xF3), three spaces and three fasters (0xF2). A line
// break becomes a space, {{ gives a literal brace, and {# ...} is a comment. Numbers in a tag are
// bytes, in hex or decimal, with *n for repeats. CR LF reads as LF.
TEST(AuthoringSources, ScriptNotation) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"A\nB\n", {'A', ' ', 'B'}},
        {"A{faster}\nB", {'A', 0xF2, 'B'}},
        {"A{# note}\n\nB", {'A', ' ', 'B'}},
        {"{{x}", {'{', 'x', '}'}},
        {"{0x41*3 66}{}", {'A', 'A', 'A', 'B'}},
        {"{slower 2}{cycle 231 242 5}{copy 0 16 0x20}{drop}{drop-restore}{restart}",
         {0xF3, 0xF3, 0xFA, 231, 242, 5, 0xFD, 0, 16, 32, 0xFC, 0xFB, 0xE7}},
        {"{faster}{pause 3}", {0xF2, 0xF3, 0xF3, 0xF3, ' ', ' ', ' ', 0xF2, 0xF2, 0xF2}},
        {"a\r\nb\r\n", {'a', ' ', 'b'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(a::parseScriptText(c.text, "script.txt", 2), c.bytes);
    }
}

// At speed 2, two slowers, three spaces and two fasters become {pause 3}. A lone slower and faster
// around one space stay {slower} and {faster}, since the speed only falls to 1 there. A line break
// is added after {restart}, and the text parses back to the same bytes.
TEST(AuthoringSources, PausesAreWrittenAsPauses) {
    const std::vector<std::uint8_t> bytes = {0xF3, 0xF3, ' ', ' ', ' ', 0xF2, 0xF2, 'A', 0xF3, ' ', 0xF2, 0xE7};
    const auto text = a::scriptToText(bytes, 2);
    EXPECT_EQ(text, "{pause 3}A{slower} {faster}{restart}\n");
    EXPECT_EQ(a::parseScriptText(text, "script.txt", 2), bytes);
}

// Each case packs a folder holding an empty intro.toml plus its own files, then checks the start
// of the message: the path, then file:line:column, with columns counted from 1 in characters. In
// "{cycle 1 300 2}", column 10 is where 300 begins, and a two-byte UTF-8 character after "W" is
// still reported at column 2.
TEST(AuthoringSources, ErrorsNameFileLineAndColumn) {
    const std::string tooLong(4001, 'A');
    const std::string wideRow(81, 'x');
    struct Case {
        std::map<std::string, std::string> files;
        std::string expected;
    };
    // A font of 300x16 fits one cell per row (320 / 300) and 12 rows (200 / 16), so 64 cells are
    // refused with 12 that fit. Column 9 is where a value starts after a name such as "width = ".
    const std::vector<Case> cases = {
        {{{"script.txt", "AB\n  {cylce 1 2 3}"}}, "script.txt:2:4: unknown tag {cylce}"},
        {{{"script.txt", "{cycle 1 2}"}}, "script.txt:1:2: {cycle} takes 3 numbers"},
        {{{"script.txt", "A{restart\nB"}}, "script.txt:1:2: this tag has no closing"},
        {{{"script.txt", "{cycle 1 300 2}"}}, "script.txt:1:10: end colour 300 is out of range"},
        {{{"script.txt", "ok\n\xC3\xA9"}}, "script.txt:2:1: character U+00E9"},
        {{{"script.txt", "W\xC3\x9CRST"}},
         "script.txt:1:2: character U+00DC \"\xC3\x9C\" is not printable ASCII: write its glyph's code by value; in code "
         "page 437, the DOS font order, it is {0x9A}"},
        {{{"script.txt", "{cycle 240 256 3}"}},
         "script.txt:1:12: end colour 256: the end is exclusive and one byte, 0..255, so a cycle reaches colour 254 at "
         "most and colour 255 can never take part"},
        {{{"intro.toml", "[font]\nwidth = 300\nheight = 16\ncount = 64\n"}},
         "intro.toml:4:9: [font]: 64 cells of 300x16, 1 a row from 0,0, do not fit the 320x200 sheet (12 fit)"},
        {{{"script.txt", "\tA"}}, "script.txt:1:1: a tab"},
        {{{"script.txt", "AB{0x00*3000}\n{0x00*996 0x00 0x00 0x00}"}}, "script.txt:2:21: the script runs past its 4000 bytes"},
        {{{"script.txt", tooLong}}, "script.txt:1:4001: the script runs past its 4000 bytes"},
        {{{"intro.toml", "[font]\nwidht = 8\n"}}, "intro.toml:2:1: unknown setting \"widht\" in [font]"},
        {{{"intro.toml", "[effects]\nintro = \"zoom\"\n"}}, "intro.toml:2:9: unknown intro effect \"zoom\""},
        {{{"intro.toml", "[font]\nwidth = -1\n"}}, "intro.toml:2:9: width must lie in 0..65535"},
        {{{"intro.toml", "banner = 1 = 2\n"}}, "intro.toml:1:"},
        {{{"intro.toml", "[[patch]]\nfield = \"nope\"\nbytes = \"00\"\n"}}, "intro.toml:2:9: no field \"nope\""},
        {{{"intro.toml", "[[patch]]\nfield = \"marker\"\nat = 2\nbytes = \"0000\"\n"}}, "intro.toml:4:9: 2 bytes from 2 run past"},
        {{{"intro.toml", "[picture]\nfile = \"../x.png\"\n"}}, "intro.toml:2:8: files are named relative"},
        {{{"endscreen.txt", "ok\n{purple}Hi"}}, "endscreen.txt:2:2: unknown colour \"purple\""},
        {{{"endscreen.txt", "{white on yellow}"}}, "endscreen.txt:1:11: \"yellow\" is no background colour"},
        {{{"endscreen.txt", wideRow}}, "endscreen.txt:1:81: a row holds 80 characters"},
        {{{"endscreen.txt", "ok\n\tx"}}, "endscreen.txt:2:1: a tab: write spaces"},
        {{{"intro.toml", "banner = \"abc\nbanner2 = 1\n"}}, "intro.toml:1:14: missing closing quote"},
        {{{"intro.toml", "[scrol]\nspeed = 1\n"}}, "intro.toml:1:2: unknown section [scrol]: did you mean [scroll]?"},
        {{{"intro.toml", "[font.glyph]\n\"A\" = 0\n"}}, "intro.toml:1:7: unknown section [font.glyph]: did you mean [font.glyphs]?"},
        {{{"intro.toml", "[scroll]\nrow = 200\n"}}, "intro.toml:2:7: row must lie in 0..199, the screen's rows, found 200"},
        {{{"intro.toml", "[font]\nfirst = \"AB\"\n"}}, "intro.toml:2:9: first holds at most 1 byte, found 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const ScratchFolder folder;
        // An empty intro.toml is written first, so cases naming only other files still have a
        // manifest; a case that names intro.toml overwrites it.
        folder.write("intro.toml", "");
        for (const auto& [name, text] : c.files) folder.write(name, text);
        try {
            (void)a::packSources(folder.path());
            ADD_FAILURE() << "no error";
        } catch (const host::InputError& e) {
            const std::string message = e.what();
            // c.expected is appended to the folder path, so the message must start with the file's
            // full path.
            const std::string expected = (folder.path() / c.expected).string();
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        }
    }
}

// A folder that packs without a word: a 8 x 8 grid of A..Z on a checked sheet, in the
// picture's own palette, the band on row 100.
struct CleanSources {
    // Keeps the font's pixels and palette, so a case can change them and write font.png again.
    ScratchFolder folder;
    a::IndexedImage sheet;

    CleanSources() {
        sheet.width = 320;
        sheet.height = 200;
        sheet.paletteSize = 256;
        // Entry n is grey (4n, 4n, 4n) mod 256, so entry 3 is (12, 12, 12) and entry 4 is (16, 16,
        // 16), each exact at six bits.
        for (std::size_t i = 0; i < 768; ++i) sheet.rgb[i] = static_cast<std::uint8_t>(i / 3 * 4 % 256);
        sheet.pixels.assign(64000, 3);
        // The picture is written while every pixel is still 3, before the checkerboard, so it uses
        // only colour 3, and the font sheet uses only 3 and 4.
        a::writeIndexedPng(folder.path() / "picture.png", sheet);
        // Pixels where x + y is even take 3 and the rest take 4, giving a checkerboard that
        // reaches into every 8x8 cell.
        for (std::size_t i = 0; i < sheet.pixels.size(); ++i) sheet.pixels[i] = (i % 320 + i / 320) % 2 == 0 ? 3 : 4;
        a::writeIndexedPng(folder.path() / "font.png", sheet);
        manifest("");
        folder.write("script.txt", "HELLO WORLD{restart}");
    }
    // Writes the [font] settings, then extra, then [scroll] with speed 2 and row 100, so any extra
    // text lands inside [font].
    void manifest(std::string_view extra) const {
        folder.write("intro.toml", "[font]\nwidth = 8\nheight = 8\nfirst = \"A\"\ncount = 26\n" + std::string(extra) +
                                       "\n[scroll]\nspeed = 2\nrow = 100\n");
    }
};

// Puts a newline after each line, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

// The clean folder packs with nothing to report. Each case then makes one change and must give
// exactly one warning, whose start is compared, and no broken limit.
TEST(AuthoringSources, WhatWouldShowWrongIsSaidWithTheFileAndLine) {
    {
        const CleanSources clean;
        const auto packed = a::packSourcesWithPlaces(clean.folder.path());
        EXPECT_EQ(joined(packed.warnings) + joined(packed.brokenLimits), "");
    }
    struct Case {
        const char* name;
        std::function<void(CleanSources&)> change;
        std::string expected;  // the warning's start, after the folder
    };
    const std::vector<Case> cases = {
        {"a sheet with its own palette",
         [](CleanSources& s) {
             // In the font's own palette, colour 4's red becomes 255 where the picture has 16;
             // colour 4 is one of the two colours the checkerboard uses.
             s.sheet.rgb[3 * 4] = 255;
             a::writeIndexedPng(s.folder.path() / "font.png", s.sheet);
         },
         "font.png: its own palette differs from the picture's in 1 of the colours it uses (colour 4"},
        {"fold-case with a grid that ends inside a..z",
         [](CleanSources& s) { s.folder.write("intro.toml", "[font]\nwidth = 8\nheight = 8\nfirst = \"A\"\ncount = 47\n"); },
         "intro.toml:5:9: [font] fold-case gives only the letters the grid has no cell for their capitals' glyphs: the "
         "grid from \"A\" holds 47 codes, up to \"o\", so \"a\"..\"o\" show their own cells"},
        {"a character outside the grid",
         [](CleanSources& s) { s.folder.write("script.txt", "HI\nTHERE~!{restart}"); },
         "script.txt:2:6: \"~\" (and further on \"!\") have no glyph in"},
        {"a character whose cell is empty",
         [](CleanSources& s) {
             // Rows 0..7 from x 200 form cell 25, which belongs to "Z"; filling it with 3 leaves
             // it a single colour.
             for (int y = 0; y < 8; ++y) std::fill_n(s.sheet.pixels.begin() + y * 320 + 25 * 8, 8, std::uint8_t{3});
             a::writeIndexedPng(s.folder.path() / "font.png", s.sheet);
             s.folder.write("script.txt", "ZZ TOP{restart}");
         },
         "script.txt:1:1: \"Z\" has no glyph in"},
        {"a grid that does not line up with the drawing",
         [](CleanSources& s) {
             // Only the top 8 rows of the first 208 columns keep the checkerboard. With 16x16
             // cells, 20 per row, O, R, S and T start at x 224 or further, while U and W fall in
             // the second row of cells at y 16. So all six letters of the script land on blank
             // cells.
             for (std::size_t i = 0; i < s.sheet.pixels.size(); ++i) {
                 if (i / 320 >= 8 || i % 320 >= 208) s.sheet.pixels[i] = 3;
             }
             a::writeIndexedPng(s.folder.path() / "font.png", s.sheet);
             s.folder.write("intro.toml", "[font]\nwidth = 16\nheight = 16\nfirst = \"A\"\n[scroll]\nrow = 100\n");
             s.folder.write("script.txt", "WORST TRUST{restart}");
         },
         "intro.toml:2:9: [font] glyphs of 16x16: 6 of the 6 characters the script draws find a blank cell on"},
        {"a cycle over colours no pixel has",
         [](CleanSources& s) { s.folder.write("script.txt", "HELLO{cycle 100 110 1} WORLD{drop}{restart}"); },
         "script.txt:1:6: {cycle}: it cycles colours 100..109: no pixel of the picture or the font sheet has any of them"},
        {"the band below row 199",
         [](CleanSources& s) {
             // Height 8 from row 195 reaches row 202, three rows past 199; 200 - 8 = 192 is the
             // lowest row that still fits.
             s.folder.write("intro.toml", "[font]\nwidth = 8\nheight = 8\nfirst = \"A\"\ncount = 26\n[scroll]\nrow = 195\n");
         },
         "intro.toml:7:7: [scroll] row 195 with [font] height 8 puts the band on screen rows 195..202, but the screen ends "
         "at row 199: the bottom 3 of the letters' 8 rows are cut off; set row to at most 192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanSources sources;
        c.change(sources);
        const auto packed = a::packSourcesWithPlaces(sources.folder.path());
        EXPECT_EQ(joined(packed.brokenLimits), "");
        ASSERT_EQ(packed.warnings.size(), 1u) << joined(packed.warnings);
        const std::string expected = (sources.folder.path() / c.expected).string();
        EXPECT_EQ(packed.warnings[0].substr(0, expected.size()), expected) << packed.warnings[0];
    }
}

// The pixels of each run are red 0, 100 and 200. Without quantize they are refused; with it they
// pack as positions 0, 1 and 2 in order, and position 1's red is the DAC form of 100.
TEST(AuthoringSources, AnRgbPictureIsTakenOnlyWhenAskedTo) {
    const CleanSources sources;
    std::vector<std::uint8_t> rgb(320 * 200 * 3, 0);
    for (std::size_t i = 0; i < 64000; ++i) rgb[3 * i] = static_cast<std::uint8_t>(i % 3 * 100);  // 3 colours
    host::writePng(sources.folder.path() / "picture.png", rgb.data(), 320, 200);
    try {
        (void)a::packSources(sources.folder.path());
        ADD_FAILURE() << "an RGB picture was taken unasked";
    } catch (const host::InputError& e) {
        const std::string expected = (sources.folder.path() / "picture.png").string() + ": an RGB or grey PNG, not a palette PNG";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    a::PackOptions options;
    options.quantize = true;
    const auto bytes = a::packSources(sources.folder.path(), options);
    EXPECT_EQ(bytes[field::kPicture + 0], 0);
    EXPECT_EQ(bytes[field::kPicture + 1], 1);
    EXPECT_EQ(bytes[field::kPicture + 2], 2);
    EXPECT_EQ(bytes[field::kPicturePalette + 3 * 1], a::eightToDac(100));
}

TEST(AuthoringSources, BrokenLimitsAreSaidInTheSourcesTerms) {
    struct Case {
        std::string manifestExtra;
        std::string script;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", "A{faster 7}B{slower 7}{restart}", "script.txt:1:2: {faster}: the scroll speed becomes 9 (limit: 0..[font] width (8)"},
        {"", "A{cycle 20 10 0}B{drop}{restart}", "script.txt:1:2: {cycle}: end colour 10 with first colour 20"},
        {"", "A{faster}B{restart}",
         "script.txt:1:11: {restart}: the speed ends a pass at 3, having started at 2 (limit: speed changes of one pass "
         "add up to none, so that the show can run forever: add {slower 1} before {restart})"},
        {"", "A{cycle 1 5 0}B{restart}",
         "script.txt:1:16: {restart}: 1 cycle still active at the end of a pass (limit: every cycle started in a pass is "
         "dropped in it, so that the show can run forever: add {drop} before {restart})"},
        {"", "ABC", "intro.toml: the script: reading passes byte 3999 without a {restart}"},
        {"[end-screen]\nlength = 4002\n", "A{restart}", "intro.toml:10:10: [end-screen] length: 4002 (limit: at most 4000)"},
        {"[effects]\nintro = \"slide\"\nintro-slide-speed = 3\n", "A{restart}", "intro.toml:11:21: [effects] intro-slide-speed: 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CleanSources sources;
        sources.folder.write("intro.toml", "[font]\nwidth = 8\nheight = 8\nfirst = \"A\"\ncount = 26\n\n[scroll]\nspeed = 2\n" + c.manifestExtra);
        sources.folder.write("script.txt", c.script);
        const auto packed = a::packSourcesWithPlaces(sources.folder.path());
        ASSERT_EQ(packed.brokenLimits.size(), 1u) << joined(packed.brokenLimits);
        const std::string expected = (sources.folder.path() / c.expected).string();
        EXPECT_EQ(packed.brokenLimits[0].substr(0, expected.size()), expected) << packed.brokenLimits[0];
        EXPECT_FALSE(packed.keepBrokenLimits);
    }
}

}  // namespace
}  // namespace retrace::test::authoring

namespace retrace::test::authoring {
namespace {

// Random texts built from fragments the script and end-screen notations give meaning to, plus a
// tab and broken UTF-8, must either parse or throw an InputError that starts with the file name.
// Any other exception fails the test, and a parsed script never passes 4000 bytes.
TEST(AuthoringSources, AnyTextEitherReadsOrFailsWithAPlace) {
    // Texts drawn from the characters the notations give meaning to, plus a few they refuse.
    const std::string_view pieces[] = {"{", "}", "{{", "#", " ", "\n", "\r\n", "0x", "1", "9", "*", "A", "z", "\t",
                                       "restart", "faster", "cycle", "pause", "copy", "on", "blue", "blink", "attr",
                                       "\xC3\xA9", "\xE2\x95\x90", "\xFF", "\xE2\x95"};
    // Each round takes at most 41 noise bytes (a length, up to 39 pieces and a speed), so 1500
    // rounds use at most 61,500 of the 200,000.
    const auto noise = randomBytes(200'000, 77);
    std::size_t at = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const std::size_t length = noise[at++] % 40;
        for (std::size_t k = 0; k < length; ++k) text += pieces[noise[at++] % std::size(pieces)];
        try {
            // The third argument runs over 0..3.
            const auto bytes = a::parseScriptText(text, "s.txt", noise[at++] % 4);
            EXPECT_LE(bytes.size(), 4000u);
        } catch (const host::InputError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("s.txt:")) << e.what();
        }
        try {
            (void)a::parseEndScreenText(text, "e.txt");
        } catch (const host::InputError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("e.txt:")) << e.what();
        }
    }
}

}  // namespace
}  // namespace retrace::test::authoring
