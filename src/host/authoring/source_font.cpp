/*
 * The font section of an intro's sources, in both directions. writeFontSection and writeFontFile
 * turn an image's glyph size, 256-entry offset table and 320x200 sheet into manifest lines and a
 * palette PNG. To write the table compactly, findGrid looks for the longest run of consecutive
 * codes that a regular grid reproduces; the codes it misses go under [font.glyphs], or the whole
 * table goes out as a flat offsets array. readFont reverses this: it copies the sheet into the
 * image and sets the glyph size. It then builds the offsets from the grid and fold-case, an
 * offsets array and [font.glyphs], in that order, with each later source overriding the earlier
 * ones. It stores the offsets in the image and reports which codes have a visible glyph, adding
 * palette and folding problems to the caller's warnings.
 */
#include "host/authoring/source_font.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host::authoring {
namespace {

namespace f = player::content::field;
using player::content::ContentImage;

// ---------------------------------------------------------------- the font grid

struct Grid {
    // Codes first..first+count-1 take cells left to right and top to bottom, columns to a row,
    // starting at pixel x,y of the 320-byte-wide sheet; count 0 places no code.
    int first = 32;
    int x = 0;
    int y = 0;
    int cellWidth = 16;
    int cellHeight = 16;
    int columns = 20;
    int count = 0;
};

// As many whole cells as fit right of x, at least one: x=0 with 16-wide cells gives 20, and a
// non-positive width gives 1.
int defaultColumns(int x, int cellWidth) { return cellWidth > 0 ? std::max(1, (320 - x) / cellWidth) : 1; }
// Rows that fit below y times columns, capped so the last code is 255: with y=0, 16-high cells, 20
// columns and first 32 this is min(12*20, 224) = 224.
int defaultCount(const Grid& g) {
    const int rows = g.cellHeight > 0 ? std::max(1, (200 - g.y) / g.cellHeight) : 1;
    return std::min(g.columns * rows, 256 - g.first);
}

// Offsets are row-major in a 320-wide sheet: first 32, 16x16 cells, 20 columns, code 65 gives
// k=33, row 1, column 13, so 16*320 + 13*16 = 5328. Codes outside the grid give nullopt, and the
// sum is taken as long because it can pass 16 bits.
std::optional<std::uint32_t> gridOffset(const Grid& g, int code) {
    const int k = code - g.first;
    if (k < 0 || k >= g.count || g.columns <= 0) return std::nullopt;
    const long offset = (static_cast<long>(g.y) + static_cast<long>(k / g.columns) * g.cellHeight) * 320 + g.x +
                        static_cast<long>(k % g.columns) * g.cellWidth;
    return static_cast<std::uint32_t>(offset);
}


// The offsets a grid, and fold-case, give; codes outside them 0.
std::array<std::uint16_t, 256> offsetsOf(const std::optional<Grid>& grid, bool foldCase) {
    // Zero-initialised, so codes with no cell and no capital to borrow get offset 0.
    std::array<std::uint16_t, 256> out{};
    if (!grid) return out;
    for (int c = 0; c < 256; ++c) {
        if (const auto o = gridOffset(*grid, c)) out[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(*o);
    }
    if (foldCase) {
        // Only letters without a cell of their own borrow, copying the capital's entry at c-32,
        // which is itself 0 when the capital has no cell.
        for (int c = 'a'; c <= 'z'; ++c) {
            if (!gridOffset(*grid, c)) out[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c - 32)];
        }
    }
    return out;
}

// The grid that gives the most of these offsets, for writing them compactly.
std::optional<Grid> findGrid(const std::array<std::uint16_t, 256>& offsets, int width, int height) {
    std::optional<Grid> best;
    // Each start code is tried with its offset decoded into x,y and the distance to the next
    // code's offset taken as the cell width.
    for (int first = 0; first < 255; ++first) {
        const int o = offsets[static_cast<std::size_t>(first)];
        const int step = offsets[static_cast<std::size_t>(first) + 1] - o;
        Grid g;
        g.first = first;
        g.x = o % 320;
        g.y = o / 320;
        g.cellWidth = step;
        // A zero or backward step, or a first cell running past the right edge, cannot start a
        // grid.
        if (step < 1 || g.x + step > 320) continue;
        g.columns = defaultColumns(g.x, step);
        // The cell height is the glyph height unless the code one row on lies a whole number of
        // 320-byte rows lower: 5120 bytes down gives height 16.
        g.cellHeight = height > 0 ? height : 1;
        if (first + g.columns < 256) {
            const int down = offsets[static_cast<std::size_t>(first + g.columns)] - o;
            if (down > 0 && down % 320 == 0) g.cellHeight = down / 320;
        }
        int matched = 0;
        // Counts consecutive codes whose offsets match the grid formula, stopping at the first
        // mismatch or at code 255.
        while (first + matched < 256 && offsets[static_cast<std::size_t>(first + matched)] ==
                                            (static_cast<long>(g.y) + static_cast<long>(matched / g.columns) * g.cellHeight) * 320 +
                                                g.x + static_cast<long>(matched % g.columns) * g.cellWidth) {
            ++matched;
        }
        g.count = matched;
        // A run under 8 codes is not worth a grid; on equal runs the earlier start code is kept.
        if (matched >= 8 && (!best || matched > best->count)) best = g;
    }
    (void)width;
    return best;
}

// A character for messages: "A", or its code.
std::string showCode(int code) {
    // Printable ASCII other than space shows as itself; space and everything else show as hex.
    if (code > 0x20 && code < 0x7F) return fmt::format("\"{}\"", static_cast<char>(code));
    return fmt::format("code 0x{:02X}", code);
}

// A glyph of one colour only, or one that does not lie on the sheet, shows as nothing.
bool plainCell(const ContentImage& image, std::uint32_t offset, unsigned width, unsigned height) {
    const auto sheet = image.fontSheet();
    // A zero-sized glyph, or one whose last row would end past the sheet, counts as blank and is
    // never read.
    if (width == 0 || height == 0) return true;
    if (offset + (height - 1) * 320ul + width > sheet.size()) return true;
    const auto first = sheet[offset];
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (sheet[offset + y * 320 + x] != first) return false;
        }
    }
    return true;
}

// A palette sheet is drawn with the picture's palette whatever its own: say so where the
// colours it uses differ.
std::optional<std::string> paletteMismatch(const IndexedImage& bitmap, const ContentImage& image,
                                           const std::filesystem::path& path) {
    // Only colours the sheet's pixels use are compared, after scaling the PNG's 8-bit values to
    // the DAC range that the picture palette holds.
    std::array<bool, 256> used{};
    for (const auto p : bitmap.pixels) used[p] = true;
    int differing = 0;
    int firstDiffering = -1;
    for (std::size_t c = 0; c < 256; ++c) {
        if (!used[c]) continue;
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k) same = same && eightToDac(bitmap.rgb[3 * c + k]) == image.picturePalette()[3 * c + k];
        if (same) continue;
        if (firstDiffering < 0) firstDiffering = static_cast<int>(c);
        ++differing;
    }
    if (differing == 0) return std::nullopt;
    const auto c = static_cast<std::size_t>(firstDiffering);
    const auto dac = image.picturePalette();
    return fmt::format("{}: its own palette differs from the picture's in {} of the colours it uses (colour {} is "
                       "#{:02x}{:02x}{:02x} here, #{:02x}{:02x}{:02x} in the picture): the show draws the sheet's colour "
                       "numbers in the picture's colours, so the glyphs will not look as they do in this file; save the "
                       "sheet with the picture's palette",
                       path.string(), differing, c, bitmap.rgb[3 * c], bitmap.rgb[3 * c + 1], bitmap.rgb[3 * c + 2],
                       dacTo8(dac[3 * c]), dacTo8(dac[3 * c + 1]), dacTo8(dac[3 * c + 2]));
}

// fold-case gives lower-case letters their capitals' glyphs only where the grid has no cell
// for them: a grid that ends inside a..z folds half the alphabet.
std::optional<std::string> partialFold(const Manifest& m, const toml::table& font, const Grid& grid) {
    // Finds the first and last lower-case letters that have a cell of their own.
    int firstOwn = -1;
    int lastOwn = -1;
    for (int c = 'a'; c <= 'z'; ++c) {
        if (!gridOffset(grid, c)) continue;
        if (firstOwn < 0) firstOwn = c;
        lastOwn = c;
    }
    // There is nothing to warn about when the grid covers none of a..z or all of it.
    if (firstOwn < 0 || (firstOwn == 'a' && lastOwn == 'z')) return std::nullopt;
    // The warning points at fold-case, else count, else first, else names only the manifest.
    const toml::node* at = font.get("fold-case") != nullptr ? font.get("fold-case") : font.get("count");
    if (at == nullptr) at = font.get("first");
    const std::string where = at != nullptr ? fmt::format("{}:{}:{}", m.name(), m.place(*at).line, m.place(*at).column) : m.name();
    const int lastCode = grid.first + grid.count - 1;
    // The count suggestion appears only for grids starting before "a": with first 32 it is count =
    // 65, ending the grid at "`".
    const std::string fix = grid.first < 'a' ? fmt::format("set count = {} to end the grid before \"a\" so that every "
                                                            "lower-case letter shows its capital, or ", 'a' - grid.first)
                                             : std::string();
    // For example, first 32 with count 70 ends at "e", so a..e keep their own cells and f..z show
    // capitals.
    return fmt::format("{}: [font] fold-case gives only the letters the grid has no cell for their capitals' glyphs: "
                       "the grid from {} holds {} codes, up to {}, so \"{}\"..\"{}\" show their own cells while the "
                       "other lower-case letters show capitals; {}draw a..z and set fold-case = false",
                       where, showCode(grid.first), grid.count, showCode(lastCode), static_cast<char>(firstOwn),
                       static_cast<char>(lastOwn), fix);
}

std::string codeKey(int code) {
    // Quote, backslash and non-printing codes become "0xNN" keys, so no key needs TOML escapes.
    if (code > 0x20 && code < 0x7F && code != '"' && code != '\\') return fmt::format("\"{}\"", static_cast<char>(code));
    return fmt::format("\"0x{:02X}\"", code);
}

}  // namespace

void writeFontSection(ManifestWriter& out, const ContentImage& image) {
    out.section("[font]");
    out.line("file", tomlString(kFontFile), "320x200, in the picture's colours");
    out.line("width", std::to_string(image.glyphWidth()), "glyph columns");
    out.line("height", std::to_string(image.glyphHeight()), "glyph rows");
    std::array<std::uint16_t, 256> offsets{};
    for (int c = 0; c < 256; ++c) offsets[static_cast<std::size_t>(c)] = image.glyphOffset(static_cast<std::uint8_t>(c));
    const auto grid = findGrid(offsets, image.glyphWidth(), image.glyphHeight());
    bool foldCase = false;
    // Fold-case is chosen only when it reproduces at least one lower-case letter that the grid
    // alone gets wrong.
    if (grid) {
        const auto plain = offsetsOf(grid, false);
        const auto folded = offsetsOf(grid, true);
        int gained = 0;
        for (int c = 'a'; c <= 'z'; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (offsets[i] == folded[i] && offsets[i] != plain[i]) ++gained;
        }
        foldCase = gained > 0;
    }
    // The codes this grid and fold setting get wrong are written one by one as exceptions.
    const auto computed = offsetsOf(grid, foldCase);
    std::vector<int> singles;
    for (int c = 0; c < 256; ++c) {
        if (computed[static_cast<std::size_t>(c)] != offsets[static_cast<std::size_t>(c)]) singles.push_back(c);
    }
    // Without a grid, or with more than 64 exceptions, the full 256-entry table is written, 16
    // numbers to a line.
    if (grid && singles.size() <= 64) {
        // The first code is written as a character for printable ASCII, including space, and as a
        // number otherwise.
        out.line("first", grid->first >= 0x20 && grid->first < 0x7F ? tomlString(std::string(1, static_cast<char>(grid->first)))
                                                                  : std::to_string(grid->first),
             "glyphs of consecutive codes from here, left to right, top to bottom");
        // Each grid key is written only when it differs from the default readGrid computes, so
        // packing rebuilds the same grid.
        if (grid->x != 0) out.line("x", std::to_string(grid->x));
        if (grid->y != 0) out.line("y", std::to_string(grid->y));
        if (grid->cellWidth != image.glyphWidth()) out.line("cell-width", std::to_string(grid->cellWidth));
        if (grid->cellHeight != image.glyphHeight()) out.line("cell-height", std::to_string(grid->cellHeight));
        Grid defaults = *grid;
        defaults.columns = defaultColumns(grid->x, grid->cellWidth);
        if (grid->columns != defaults.columns) out.line("columns", std::to_string(grid->columns));
        if (grid->count != defaultCount(defaults)) out.line("count", std::to_string(grid->count));
        // Fold-case is always written, because when a grid exists readFont takes a missing
        // fold-case as true.
        out.line("fold-case", foldCase ? "true" : "false", "lower-case letters take the capitals' glyphs");
        if (!singles.empty()) {
            out.comment("\n[font.glyphs]                # single codes: \"A\" = offset in the sheet, or = \"B\" for B's glyph\n");
            for (const int c : singles) out.line(codeKey(c), std::to_string(offsets[static_cast<std::size_t>(c)]));
        }
    } else {
        out.line("offsets", wordArray(offsets, 16));
    }
}

void writeFontFile(const std::filesystem::path& folder, const player::content::ContentImage& image) {
    // The sheet is written as a 256-colour PNG in the picture's palette, scaled to 8 bits, so the
    // colour numbers survive unpacking and packing.
    IndexedImage bitmap;
    bitmap.width = 320;
    bitmap.height = 200;
    bitmap.paletteSize = 256;
    for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) bitmap.rgb[i] = dacTo8(image.picturePalette()[i]);
    bitmap.pixels.assign(image.fontSheet().begin(), image.fontSheet().end());
    writeIndexedPng(folder / kFontFile, bitmap);
}

namespace {

// The sheet's pixels into the image: colour numbers as they are, or plain colours matched to
// the picture's palette.
void readSheet(const std::filesystem::path& path, const ContentImage& image, const PixelSources& sources,
               std::vector<std::string>& warnings) {
    const auto bitmap = readBitmap(path);
    // A palette named in the sources takes precedence, and the sheet's colours are matched onto
    // it.
    if (sources.palette) {
        const auto pixels = mapOntoPalette(bitmap, *sources.palette, path, sources.quantize, warnings);
        std::ranges::copy(pixels, image.fontSheet().begin());
    } else if (!bitmap.trueColour) {
        std::ranges::copy(bitmap.pixels, image.fontSheet().begin());
        if (auto w = paletteMismatch(bitmap, image, path)) warnings.push_back(std::move(*w));
    } else {
        // A sheet drawn in plain colours: each must be one of the picture's.
        PaletteSource picture;
        picture.file = "the picture's palette";
        std::ranges::copy(image.picturePalette(), picture.dac.begin());
        std::ranges::copy(mapOntoPalette(bitmap, picture, path, sources.quantize, warnings), image.fontSheet().begin());
    }
}

// The glyph grid [font] describes (first, x, y, cell size, columns, count).
Grid readGrid(const Manifest& m, const toml::table& font, std::uint16_t width, std::uint16_t height) {
    Grid g;
    // First may be a code 0..255 or a one-character string taken by its Latin-1 byte.
    if (const auto* n = font.get("first")) {
        if (n->is_integer()) {
            g.first = static_cast<int>(m.integer(*n, 0, 255, "first"));
        } else {
            const auto first = m.latin1(*n, 1, "first");
            if (first.size() != 1) m.fail(*n, "first must be one character or a code 0..255");
            g.first = first[0];
        }
    }
    g.x = static_cast<int>(m.integer(font, "x", 0, 319, 0));
    g.y = static_cast<int>(m.integer(font, "y", 0, 199, 0));
    g.cellWidth = static_cast<int>(m.integer(font, "cell-width", 1, 320, std::max<int>(1, width)));
    g.cellHeight = static_cast<int>(m.integer(font, "cell-height", 1, 200, std::max<int>(1, height)));
    g.columns = static_cast<int>(m.integer(font, "columns", 1, 320, defaultColumns(g.x, g.cellWidth)));
    // The upper bound 256-first keeps the last code at 255 or below.
    g.count = static_cast<int>(m.integer(font, "count", 0, 256 - g.first, defaultCount(g)));
    // Glyph offsets are stored as 16-bit words, so a last cell starting past 0xFFFF cannot be
    // recorded.
    if (const auto last = gridOffset(g, g.first + g.count - 1); g.count > 0 && *last > 0xFFFF) {
        // Said where the grid's size is set: count, else the cell or glyph size.
        const toml::node* at = nullptr;
        // The error points at the first of these keys that is present.
        for (const auto* key : {"count", "cell-height", "cell-width", "height", "width"}) {
            if (at == nullptr) at = font.get(key);
        }
        // Cells that fit below y, for the message: with y=0, 16-high cells and 20 columns, 12 rows
        // give 240.
        const int fit = g.columns * std::max(0, (200 - g.y) / g.cellHeight);
        const std::string message =
            fmt::format("[font]: {} cells of {}x{}, {} a row from {},{}, do not fit the 320x200 sheet ({} fit): set "
                        "width and height (or cell-width and cell-height) to the cells font.png is drawn in, or fewer "
                        "cells with count",
                        g.count, g.cellWidth, g.cellHeight, g.columns, g.x, g.y, fit);
        if (at != nullptr) m.fail(*at, message);
        throw InputError(fmt::format("{}: {}", m.name(), message));
    }
    return g;
}

// [font.glyphs]: codes given their own offset or another character's glyph; the codes listed.
std::vector<int> readGlyphTable(const Manifest& m, const toml::table& font, std::array<std::uint16_t, 256>& offsets) {
    const auto& glyphs = m.table(font, "glyphs");
    std::vector<int> listed;
    for (const auto& [k, v] : glyphs) {
        const std::string key(k.str());
        int code = -1;
        // A one-character key is that byte; longer keys are parsed as a number up to 255, with the
        // key's own line and column for errors.
        if (key.size() == 1) {
            code = static_cast<unsigned char>(key[0]);
        } else {
            TextReader in(key, m.name());
            const TagWord word{key, TextPos{static_cast<int>(k.source().begin.line), static_cast<int>(k.source().begin.column)}};
            code = static_cast<int>(parseNumber(in, word, 255, "a code (one character, or 0..255)"));
        }
        listed.push_back(code);
        if (v.is_string()) {
            const auto other = m.latin1(v, 1, "a glyph");
            if (other.size() != 1) m.fail(v, "write the character whose glyph this code shares, or an offset");
            // A string value copies the other character's offset as it stands now, after the grid,
            // fold-case, the offsets array and any entries already read.
            offsets[static_cast<std::size_t>(code)] = offsets[other[0]];
        } else {
            offsets[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(m.integer(v, 0, 0xFFFF, "an offset"));
        }
    }
    return listed;
}

}  // namespace

FontSource readFont(const Manifest& m, const ContentImage& image, const PixelSources& sources,
                    std::vector<std::string>& warnings) {
    FontSource source;
    const auto& font = m.table(m.root(), "font");
    m.knownKeys(font, "font");
    // The sheet is read only when the manifest yields a font file.
    if (const auto path = m.file(font, kFontFile)) {
        source.file = path->string();
        readSheet(*path, image, sources, warnings);
    }
    // Width and height default to the values the image already holds.
    const auto width = static_cast<std::uint16_t>(m.integer(font, "width", 0, 0xFFFF, image.glyphWidth()));
    const auto height = static_cast<std::uint16_t>(m.integer(font, "height", 0, 0xFFFF, image.glyphHeight()));
    image.setWord(f::kGlyphWidth, width);
    image.setWord(f::kGlyphHeight, height);
    std::optional<Grid> grid;
    // A grid is read when first is given or no offsets array is; a manifest with neither gets the
    // default grid from code 32.
    if (font.get("first") != nullptr || font.get("offsets") == nullptr) grid = readGrid(m, font, width, height);
    // Fold-case defaults to true only when there is a grid; a value that is not a boolean fails.
    const bool foldCase = font.get("fold-case") != nullptr ? font.get("fold-case")->value_or(false) : grid.has_value();
    if (const auto* n = font.get("fold-case"); n != nullptr && !n->is_boolean()) m.fail(*n, "fold-case must be true or false");
    auto offsets = offsetsOf(grid, foldCase);
    if (const auto* n = font.get("offsets")) {
        const auto* a = n->as_array();
        // The array must hold exactly 256 offsets, and it replaces every offset the grid gave.
        if (a == nullptr || a->size() != 256) m.fail(*n, "offsets must be an array of 256 sheet offsets");
        for (std::size_t i = 0; i < 256; ++i) offsets[i] = static_cast<std::uint16_t>(m.integer(*a->get(i), 0, 0xFFFF, "an offset"));
    }
    const std::vector<int> listed = readGlyphTable(m, font, offsets);
    for (std::size_t c = 0; c < 256; ++c) image.setWord(f::kGlyphOffsets + 2 * c, offsets[c]);

    // A code counts as drawn only when the grid, folding, the offsets array or the glyph table
    // gives it a cell, and that cell holds more than one colour.
    std::array<bool, 256> placed{};
    if (grid) {
        for (int code = 0; code < 256; ++code) placed[static_cast<std::size_t>(code)] = gridOffset(*grid, code).has_value();
        if (foldCase) {
            if (auto w = partialFold(m, font, *grid)) warnings.push_back(std::move(*w));
            for (int code = 'a'; code <= 'z'; ++code) placed[static_cast<std::size_t>(code)] = true;
        }
    }
    if (font.get("offsets") != nullptr) placed.fill(true);
    for (const int code : listed) placed[static_cast<std::size_t>(code)] = true;
    for (std::size_t code = 0; code < 256; ++code) {
        source.drawn[code] = placed[code] && !plainCell(image, offsets[code], width, height);
    }
    return source;
}

}  // namespace retrace::host::authoring
