/*
 * Builds a starter intro folder: a palette file, picture.png, a font sheet drawn with FreeType, a
 * script, an end screen and a commented intro.toml. writeStarter refuses a folder that is a
 * dangling link, is not a folder or is not empty. It opens the font before it makes the folder, so
 * a bad font throws before anything is written. The picture and the sheet both start from
 * blankBitmap, so they share one palette, and the palette file is written from the picture's
 * palette in DAC values. The palette constants fix the positions that the script's cycle tag and
 * the manifest's comments name.
 */
#include "host/authoring/starter.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "host/authoring/indexed_png.hpp"
#include "host/authoring/source_manifest.hpp"
#include "host/authoring/source_palette.hpp"
#include "host/common/errors.hpp"

#ifndef RETRACE_STARTER_FONT
// The build may define RETRACE_STARTER_FONT to name another font; this path is used otherwise.
#define RETRACE_STARTER_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace retrace::host::authoring {
namespace {

namespace fs = std::filesystem;

// Palette plan, written into intro.toml's comments too.
constexpr int kBackground = 0;  // the band's background
constexpr int kSky = 1;         // 1..64: sky, top to bottom
// The script's {cycle 128 160 1} names this range, and the manifest's palette comment lists it.
constexpr int kBars = 128;      // 128..159: a hue circle, cycled by the script
constexpr int kFace = 192;      // 192..207: glyph face, top to bottom
constexpr int kWhite = 255;
// Cells on the font sheet are this size, so 20 fit across the 320-pixel sheet.
constexpr int kGlyph = 16;      // the usual glyph size
// The picture draws bar stripes just above and below a band of kGlyph rows starting here.
constexpr int kBandRow = 180;   // the usual band row

struct Rgb {
    double r, g, b;
};

// Each channel is a cosine shifted by a third of a turn, so t and t+1 give the same colour and
// hue(i/32) for i = 0..31 closes the circle the cycle turns. Example: t = 0 gives r = 1 and g = b
// = 0.25.
Rgb hue(double t) {
    const auto channel = [&](double shift) { return 0.5 + 0.5 * std::cos(2 * M_PI * (t - shift)); };
    return {channel(0.0), channel(1.0 / 3), channel(2.0 / 3)};
}

// Gives a 320x200 bitmap filled with the background position and the starter's palette at the
// planned positions.
IndexedImage blankBitmap() {
    IndexedImage img;
    img.width = 320;
    img.height = 200;
    img.paletteSize = 256;
    img.pixels.assign(64000, kBackground);
    const auto set = [&](int c, Rgb v) {
        // Each channel is clamped to 0..1, scaled to the DAC range 0..63 and rounded before
        // dacTo8, so every colour is one the 6-bit palette can hold. Example: 0.02*63 = 1.26
        // becomes 1.
        img.rgb[3 * static_cast<std::size_t>(c)] = dacTo8(static_cast<std::uint8_t>(std::lround(std::clamp(v.r, 0.0, 1.0) * 63)));
        img.rgb[3 * static_cast<std::size_t>(c) + 1] = dacTo8(static_cast<std::uint8_t>(std::lround(std::clamp(v.g, 0.0, 1.0) * 63)));
        img.rgb[3 * static_cast<std::size_t>(c) + 2] = dacTo8(static_cast<std::uint8_t>(std::lround(std::clamp(v.b, 0.0, 1.0) * 63)));
    };
    set(kBackground, {0.02, 0.02, 0.12});
    // The sky runs from near black-blue at position 1 to (0.6, 0.2, 0.65) at position 64.
    for (int i = 0; i < 64; ++i) set(kSky + i, {0.05 + 0.55 * i / 63.0, 0.05 + 0.15 * i / 63.0, 0.35 + 0.3 * i / 63.0});
    for (int i = 0; i < 32; ++i) set(kBars + i, hue(i / 32.0));
    // The face runs from pale yellow at its top row to deep orange at row 15, one position per
    // row.
    for (int i = 0; i < 16; ++i) set(kFace + i, {1.0, 0.95 - 0.4 * i / 15.0, 0.4 - 0.35 * i / 15.0});
    set(kWhite, {1, 1, 1});
    return img;
}

// Owns a FreeType library and one face at 14 pixels; copying is deleted because the destructor
// frees both.
class Face {
public:
    explicit Face(const fs::path& path) {
        std::error_code missing;
        // The error_code overload turns an unreadable path into a missing font instead of throwing
        // a filesystem error.
        if (!fs::exists(path, missing)) {
            throw InputError(fmt::format("{}: the font the starter's glyphs are rendered from is missing: install the "
                                         "Debian package fonts-dejavu-core",
                                         path.string()));
        }
        if (FT_Init_FreeType(&library_) != 0) throw InputError("FreeType does not start");
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            // The library is freed here because a throwing constructor leaves the destructor
            // unrun.
            FT_Done_FreeType(library_);
            throw InputError(fmt::format("{}: not a font FreeType can read (the starter's glyphs are rendered from it; "
                                         "install fonts-dejavu-core)",
                                         path.string()));
        }
        // A 14-pixel size leaves room for most glyphs inside the 16-pixel cell.
        FT_Set_Pixel_Sizes(face_, 0, 14);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // Draws a character's glyph centred in the cell at (x0, y0), its face shaded by row.
    void draw(IndexedImage& sheet, char c, int x0, int y0) const {
        // A character FreeType cannot load draws nothing, and its cell stays background.
        if (FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) return;
        const auto* g = face_->glyph;
        const int left = x0 + (kGlyph - static_cast<int>(g->bitmap.width)) / 2;
        // Row 13 of the cell is the baseline; bitmap_top is the glyph's height above it.
        const int top = y0 + 13 - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = left + static_cast<int>(col);
                const int y = top + static_cast<int>(row);
                // Pixels falling outside the cell are dropped, so a wide glyph cannot spill into
                // its neighbours.
                if (x < x0 || y < y0 || x >= x0 + kGlyph || y >= y0 + kGlyph) continue;
                // Coverage is 0..255; pixels below 112 are left out, since an indexed sheet holds
                // no blends.
                if (g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col] < 112) continue;
                // The colour follows the row within the cell: row 0 takes 192 and row 15 takes
                // 207, matching the face's range.
                sheet.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(kFace + (y - y0));
            }
        }
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Written as it stands; its palette comment, count = 64, the 16x16 glyph size and row = 180 must
// agree with the constants above and with what writeStarter draws.
constexpr std::string_view kManifest = R"(# A starter intro. Preview it with `retrace play FOLDER`, check it with
# `retrace check FOLDER`, make the content image with `retrace pack FOLDER -o intro.bin`. Every setting below shows its usual value: the one a
# missing setting takes. Lines starting with # are comments. Every setting, script tag and
# end screen colour is explained in `man retrace-intro` (docs/retrace-intro.md).

banner = "retrace pack 0.1"       # 32 bytes naming the tool; the player does not read it

[effects]
start = "fade-out"                # none, fade-out: what happens to the text screen first
intro = "fade-in"                 # instant, fade-in, tiles, slide: how the picture comes in
outro = "fade-out"                # none, fade-out, tiles, slide: how it leaves after Esc
# intro-slide-speed = 4           # scan lines a frame for slide; must divide 400
# outro-slide-speed = 4           # scan lines a frame for slide; 1..32767
# tiles-in = "rows"               # rows, columns, snake, diagonal, spiral, random, or 160 codes
# tiles-out = "rows"

[palette]
file = "palette.gpl"              # the show's 256 colours by position (GIMP .gpl, or .hex
                                  # lines of RRGGBB). Cycles and copies name these positions:
                                  # 0 band background, 1..64 sky, 128..159 bars (cycled),
                                  # 192..207 the glyphs' face, 255 white. The PNGs are matched
                                  # to it by colour, so an editor may reorder their palettes.
# pin = [200]                     # where one colour stands at several positions, these take
                                  # its pixels (else the first position holding it does)

[picture]
file = "picture.png"              # 320x200 PNG, palette or RGB, in the palette's colours

[font]
file = "font.png"                 # 320x200 PNG, drawn in the palette's colours
width = 16                        # glyph columns (1..255); usual 16
height = 16                       # glyph rows; usual 16
first = " "                       # the grid's first cell holds this character; the cells
                                  # follow left to right, top to bottom, one code each
# x = 0                           # the grid's top-left corner on the sheet
# y = 0
# cell-width = 16                 # cell size; usual: the glyph size
# cell-height = 16
# columns = 20                    # usual: as many cells as fit across from x
count = 64                        # cells in the grid: " " to "_" here; usual: every cell
                                  # that fits, up to code 255
fold-case = true                  # a..z take A..Z's glyphs where the grid has no cell for them;
                                  # end the grid before "a" (as count does here) or draw a..z
# [font.glyphs]                   # single codes: "~" = 1234 (a sheet offset) or "~" = "-"

[scroll]
script = "script.txt"
speed = 2                         # pixels a frame at the start; 0..width; usual 2
row = 180                         # the band's top screen row, 0..199; usual 180. The band is
                                  # height rows tall and must end by row 199: row + height <= 200
# screen-offset = 57600           # instead of row: the band's first pixel, 320 a row

[end-screen]
file = "endscreen.txt"            # 80x25 text screen shown after the show
# length = 480                    # bytes put on screen, 160 a row; usual: the rows written
# line-breaks = 3                 # printed after it, so the DOS prompt comes below; usual: as
                                  # many as rows written (at most 24)
# exit-text = "Bye!\r\n"          # instead of line-breaks: printed at exit up to the first $
)";

// Every letter is upper case because the sheet holds only codes " " to "_"; the cycle tag names
// the bar positions 128..159.
constexpr std::string_view kScript =
    R"({# The scroll text, as itself. Tags in braces: faster N, slower N, cycle FIRST END DELAY,}
{# drop, drop-restore, copy FIRST END DEST, pause FRAMES, restart, # comments. A line break}
{# is a space, except after a tag. Letters without a glyph in font.png show as blanks.}
{# Every tag and rule: man retrace-intro.}
WELCOME TO YOUR NEW INTRO!     {cycle 128 160 1}
EDIT SCRIPT.TXT, PICTURE.PNG AND FONT.PNG, THEN WATCH IT CHANGE...     {pause 70}
{faster 2}FASTER...     {slower 2}AND BACK.     {drop}
PRESS ESC TO END THE SHOW.          {restart}
)";

constexpr std::string_view kEndScreen = "{yellow on blue}Thanks for watching!\n"
                                        "{light-grey on black}Made with retrace.\n";

}  // namespace

fs::path starterFontFile() { return RETRACE_STARTER_FONT; }

// Each check passes an error_code, so a path that cannot be examined reads as absent instead of
// throwing.
void writeStarter(const fs::path& folder, const fs::path& fontFile) {
    std::error_code ec;
    // symlink_status does not follow the link while exists does, so only a link whose target is
    // missing matches.
    if (fs::is_symlink(fs::symlink_status(folder, ec)) && !fs::exists(folder, ec)) {
        throw InputError(fmt::format("{}: a link to {}, which does not exist: give a new or empty folder",
                                     folder.string(), fs::read_symlink(folder, ec).string()));
    }
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        throw InputError(fmt::format("{}: exists and is not a folder: give a new or empty folder", folder.string()));
    }
    // Any entry makes the folder not empty, hidden files included.
    if (fs::is_directory(folder, ec) && fs::directory_iterator(folder, ec) != fs::directory_iterator()) {
        throw InputError(fmt::format("{}: the folder is not empty: a starter goes into a new or empty folder", folder.string()));
    }
    // Opening the font first means a missing or unreadable font throws before the folder is made.
    const Face face(fontFile);
    // An existing empty folder gives no error here.
    fs::create_directories(folder, ec);
    if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder.string(), ec.message()));

    IndexedImage picture = blankBitmap();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The sky gradient reaches its last colour at row 168: 167*64/170 gives 62, 168*64/170
            // gives 63, so rows 168..199 share position 64.
            int c = kSky + std::min(63, y * 64 / 170);
            // Bar stripes fill rows 174..177 above the band and rows 197..199 below it. Each bar
            // colour is 5 pixels wide, so the 32 colours repeat twice across 320 pixels.
            if ((y >= kBandRow - 6 && y < kBandRow - 2) || (y >= kBandRow + kGlyph + 1 && y < kBandRow + kGlyph + 4)) {
                c = kBars + (x / 5) % 32;
            }
            picture.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(c);
        }
    }
    IndexedImage sheet = blankBitmap();
    // Codes 32..95 (" " to "_"), 20 cells a row: 60 fill rows 0..2 and the last 4 sit in row 3,
    // matching the manifest's count and its usual column count.
    for (int code = ' '; code < ' ' + 64; ++code) {
        const int k = code - ' ';
        face.draw(sheet, static_cast<char>(code), (k % 20) * kGlyph, (k / 20) * kGlyph);
    }
    std::array<std::uint8_t, 768> dac{};
    // The palette file takes the picture's palette; the sheet has the same colours, so both PNGs
    // map onto it.
    std::ranges::transform(picture.rgb, dac.begin(), eightToDac);
    writePaletteFile(folder / kPaletteFile, dac);
    writeIndexedPng(folder / "picture.png", picture);
    writeIndexedPng(folder / "font.png", sheet);
    writeText(folder / "script.txt", kScript);
    writeText(folder / "endscreen.txt", kEndScreen);
    writeText(folder / "intro.toml", kManifest);
}

}  // namespace retrace::host::authoring
