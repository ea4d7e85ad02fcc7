/*
 * Handles the palette source: 256 colours by position, read from GIMP .gpl lines or RRGGBB hex
 * lines and kept as DAC values through eightToDac, and written back through dacTo8.
 * readPaletteSection finds the [palette] file and its pin list. mapOntoPalette then turns each PNG
 * index into a palette position by matching colours. Colours are compared after conversion to DAC
 * values, packed into one number by key, so 8-bit colours that convert alike count as the same.
 */
#include "host/authoring/source_palette.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {
namespace {

namespace fs = std::filesystem;

// Newline is not listed because lines are already split on it. '\r' is listed so lines ending in
// CRLF trim cleanly.
constexpr std::string_view kBlanks = " \t\r";

// A line that is all blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The next whitespace-separated word of `s`, taken off its front.
std::string_view nextWord(std::string_view& s) {
    // min turns npos into size, so a string of only blanks yields an empty word and leaves s
    // empty.
    s = s.substr(std::min(s.size(), s.find_first_not_of(kBlanks)));
    const auto end = std::min(s.size(), s.find_first_of(kBlanks));
    const auto word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

// The whole word must be a decimal number in 0..255: an empty word, "12a" and "-1" all return
// false.
bool component(std::string_view word, std::uint8_t& out) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v > 255) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

// "R G B [name]" of a GIMP palette, or "[#]RRGGBB" of a hex list; false when it is not one.
bool colourLine(std::string_view line, bool gimp, std::array<std::uint8_t, 3>& rgb) {
    // In a GIMP line, any words after the first three (the colour's name) are ignored.
    if (gimp) {
        for (auto& c : rgb) {
            if (!component(nextWord(line), c)) return false;
        }
        return true;
    }
    // A hex line is an optional '#' and exactly six hex digits, e.g. "ff8000" gives 255, 128, 0.
    if (line.starts_with('#')) line.remove_prefix(1);
    if (line.size() != 6) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto pair = line.substr(2 * k, 2);
        const auto [end, ec] = std::from_chars(pair.data(), pair.data() + 2, rgb[k], 16);
        if (ec != std::errc() || end != pair.data() + 2) return false;
    }
    return true;
}

// Packs the three DAC values at position into one integer, so a colour compare is a single
// compare. It is also used on a lone 3-byte colour with position 0.
std::uint32_t key(std::span<const std::uint8_t> dac, std::size_t position) {
    return static_cast<std::uint32_t>(dac[3 * position] << 12 | dac[3 * position + 1] << 6 | dac[3 * position + 2]);
}

// The first position whose colour lies nearest, by the squares of the DAC steps between.
int nearestPosition(std::span<const std::uint8_t, 3> dac, std::span<const std::uint8_t, 768> palette) {
    int best = std::numeric_limits<int>::max();
    int found = 0;
    for (std::size_t p = 0; p < 256; ++p) {
        int d = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const int e = int{dac[k]} - int{palette[3 * p + k]};
            d += e * e;
        }
        // The comparison is strict, so on equal distance the lower position is kept.
        if (d < best) {
            best = d;
            found = static_cast<int>(p);
        }
    }
    return found;
}

}  // namespace

std::array<std::uint8_t, 768> readPaletteFile(const fs::path& path) {
    std::string text = readText(path);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::array<std::uint8_t, 768> dac{};
    std::size_t count = 0;
    bool gimp = false;
    int lineNo = 0;
    // lineNo counts every line, including skipped ones, so error messages match the line numbers
    // an editor shows.
    for (std::size_t at = 0; at < text.size();) {
        const auto eol = std::min(text.size(), text.find('\n', at));
        const std::string_view line = trimmed(std::string_view(text).substr(at, eol - at));
        at = eol + 1;
        ++lineNo;
        if (lineNo == 1 && line == "GIMP Palette") {
            gimp = true;
            continue;
        }
        // Only GIMP mode skips '#', Name: and Columns: lines; in a hex list, a leading '#' begins
        // a colour.
        if (line.empty() || (gimp && (line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:")))) {
            continue;
        }
        std::array<std::uint8_t, 3> rgb{};
        if (!colourLine(line, gimp, rgb)) {
            // The quoted line is cut to 40 characters.
            throw InputError(fmt::format(
                "{}:{}: \"{}\" is not a colour: {}", path.string(), lineNo, line.substr(0, 40),
                gimp ? "a GIMP palette's colour line is three numbers 0..255 (red, green, blue) and a name"
                     : "a line of a palette list is one colour as six hex digits, RRGGBB (a file that starts with "
                       "\"GIMP Palette\" is read as GIMP's format)"));
        }
        // Fewer colours than this are allowed, and the positions not given stay 0. One colour more
        // fails at the line that holds it.
        if (count == player::content::kPaletteSize / 3) {
            throw InputError(fmt::format("{}:{}: a 257th colour: the show's palette holds 256, at positions 0..255",
                                         path.string(), lineNo));
        }
        for (std::size_t k = 0; k < 3; ++k) dac[3 * count + k] = eightToDac(rgb[k]);
        ++count;
    }
    return dac;
}

void writePaletteFile(const fs::path& path, std::span<const std::uint8_t, 768> dac) {
    std::string text = "GIMP Palette\nName: intro\nColumns: 16\n"
                       "# The show's 256 colours by position: cycles and copies in the script name these positions.\n"
                       "# Pixel editors may reorder or merge the PNGs' own palettes; pack maps them back by colour.\n";
    for (std::size_t i = 0; i < 256; ++i) {
        // The position is written as each colour's name. readPaletteFile ignores names, so the
        // file reads back in the same order.
        text += fmt::format("{:3} {:3} {:3}\t{}\n", dacTo8(dac[3 * i]), dacTo8(dac[3 * i + 1]), dacTo8(dac[3 * i + 2]), i);
    }
    writeText(path, text);
}

void writePaletteSection(ManifestWriter& out) {
    out.section("[palette]");
    // Only the file key is written; pin appears only as a commented example.
    out.line("file", tomlString(kPaletteFile), "the show's 256 colours by position (GIMP .gpl or .hex);");
    out.comment("                            # the PNGs are matched to it by colour, so an editor may\n"
                "                            # reorder or merge their own palettes\n"
                "# pin = [200]                # positions that take their colour's pixels first, where\n"
                "                            # one colour stands at several positions\n");
}

std::optional<PaletteSource> readPaletteSection(const Manifest& m) {
    const auto& section = m.table(m.root(), "palette");
    m.knownKeys(section, "palette");
    const auto path = m.file(section, kPaletteFile);
    // Without a palette file there is nothing to map onto, so a pin then fails and the section
    // gives nullopt.
    if (!path) {
        if (const auto* pin = section.get("pin")) m.fail(*pin, "pin needs a palette file: name one with file = \"palette.gpl\"");
        return std::nullopt;
    }
    PaletteSource palette;
    palette.file = path->string();
    palette.dac = readPaletteFile(*path);
    if (const auto* pin = section.get("pin")) {
        const auto* list = pin->as_array();
        if (list == nullptr) m.fail(*pin, "pin is a list of palette positions, as pin = [200, 201]");
        // Each pin must be 0..255, and no two pins may share a colour, since mapOntoPalette lets
        // only one of them take its pixels. This also makes pin = [200, 200] fail.
        for (const auto& n : *list) {
            const int p = static_cast<int>(m.integer(n, 0, 255, "a palette position"));
            for (const int q : palette.pins) {
                if (key(palette.dac, static_cast<std::size_t>(q)) == key(palette.dac, static_cast<std::size_t>(p))) {
                    m.fail(n, fmt::format("positions {} and {} hold the same colour, and only one can take its pixels", q, p));
                }
            }
            palette.pins.push_back(p);
        }
    }
    return palette;
}

std::vector<std::uint8_t> mapOntoPalette(const IndexedImage& bitmap, const PaletteSource& palette, const fs::path& png,
                                         bool nearest, std::vector<std::string>& warnings) {
    // Each index the bitmap uses maps as a whole, so the work is per index, not per pixel.
    std::array<int, 256> firstPixel{};
    // firstPixel marks which indices the bitmap uses, and where each first appears for messages;
    // -1 means the index is unused.
    firstPixel.fill(-1);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        if (firstPixel[bitmap.pixels[i]] < 0) firstPixel[bitmap.pixels[i]] = static_cast<int>(i);
    }
    std::array<std::uint8_t, 256> position{};
    int approximated = 0;
    std::string firstApproximated;
    for (std::size_t index = 0; index < 256; ++index) {
        if (firstPixel[index] < 0) continue;
        std::array<std::uint8_t, 3> dac{};
        for (std::size_t k = 0; k < 3; ++k) dac[k] = eightToDac(bitmap.rgb[3 * index + k]);
        const auto colour = key(dac, 0);
        // When the bitmap is not true colour and its index already holds the same colour at that
        // position, the index is kept. This keeps positions that share a colour apart.
        if (!bitmap.trueColour && key(palette.dac, index) == colour) {
            position[index] = static_cast<std::uint8_t>(index);
            continue;
        }
        int found = -1;
        // Pins are tried before a scan for the first position holding the colour. Because pins
        // never share a colour, at most one can match.
        for (const int p : palette.pins) {
            if (key(palette.dac, static_cast<std::size_t>(p)) == colour) found = p;
        }
        for (std::size_t p = 0; p < 256 && found < 0; ++p) {
            if (key(palette.dac, p) == colour) found = static_cast<int>(p);
        }
        // The location assumes rows of 320 pixels, the width readBitmap requires.
        const auto x = firstPixel[index] % 320;
        const auto y = firstPixel[index] / 320;
        if (found < 0 && !nearest) {
            throw InputError(fmt::format("{}: pixel {},{} is #{:02x}{:02x}{:02x}, a colour {} does not hold: add it to "
                                         "the palette, paint the pixel in one of its colours, or take the nearest "
                                         "colour with --quantize",
                                         png.string(), x, y, bitmap.rgb[3 * index], bitmap.rgb[3 * index + 1],
                                         bitmap.rgb[3 * index + 2], palette.file));
        }
        if (found < 0) {
            found = nearestPosition(dac, palette.dac);
            // Only the first approximated colour is described in full; the others add to the
            // count. For example, three of them read "3 colours ... (..., and so on)".
            if (approximated++ == 0) {
                const auto q = static_cast<std::size_t>(found);
                firstApproximated = fmt::format("#{:02x}{:02x}{:02x} at pixel {},{} became position {}, #{:02x}{:02x}{:02x}",
                                                bitmap.rgb[3 * index], bitmap.rgb[3 * index + 1], bitmap.rgb[3 * index + 2], x,
                                                y, found, dacTo8(palette.dac[3 * q]), dacTo8(palette.dac[3 * q + 1]),
                                                dacTo8(palette.dac[3 * q + 2]));
            }
        }
        position[index] = static_cast<std::uint8_t>(found);
    }
    if (approximated > 0) {
        warnings.push_back(fmt::format("{}: {} colour{} not in {} took the nearest it holds ({}{})", png.string(),
                                       approximated, approximated == 1 ? "" : "s", palette.file, firstApproximated,
                                       approximated == 1 ? "" : ", and so on"));
    }
    // Each pixel is replaced by the position its index mapped to, so the output has as many bytes
    // as the bitmap has pixels.
    std::vector<std::uint8_t> out(bitmap.pixels.size());
    std::ranges::transform(bitmap.pixels, out.begin(), [&](std::uint8_t p) { return position[p]; });
    return out;
}

}  // namespace retrace::host::authoring
