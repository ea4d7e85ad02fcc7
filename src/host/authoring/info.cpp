/*
 * Produces the human-readable report of a content image. infoRows reads a private copy through
 * ContentImage and builds labelled rows, handing the effect rows to effectRows and the speed text
 * to scrollSpeedText. It then adds the script pass, exit text, end screen size and checkImage's
 * verdict. describeImage prints those rows with labels padded to 15 characters, then the script as
 * text and the end screen through endScreenLines. The Row callback lets the helpers append rows
 * without seeing the list.
 */
#include "host/authoring/info.hpp"

#include <algorithm>
#include <functional>
#include <array>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "host/authoring/check.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/text_input.hpp"
#include "host/authoring/tile_orders.hpp"
#include "host/common/cp437.hpp"

namespace retrace::host::authoring {
namespace {

namespace f = player::content::field;
using player::content::ContentImage;

// Zero bytes are skipped rather than shown as spaces.
std::string printable(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (const auto b : bytes) {
        if (b == 0) continue;
        appendUtf8(s, cp437ToUnicode(b));
    }
    return s;
}

std::string orderName(std::span<const std::uint8_t> order) {
    const auto name = tileOrderName(order);
    return name.empty() ? std::string("an order of its own") : fmt::format("order {}", name);
}

// ANSI colour numbers of the 16 text colours.
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

namespace {

using Row = std::function<void(std::string_view label, const std::string& text)>;

// The start, intro and outro effects.
void effectRows(const ContentImage& image, const Row& row) {
    const auto start = image.startEffect();
    // Only start value 2 is described; any other value prints as "none".
    row("start", fmt::format("{} {}", start, start == 2 ? "fade the text screen to black" : "none"));
    const auto intro = image.introEffect();
    switch (intro) {
        case 1: row("intro", "1 instant"); break;
        case 2: row("intro", "2 fade in"); break;
        case 3: row("intro", fmt::format("3 tiles in, {}", orderName(image.tileOrderIn()))); break;
        case 4: row("intro", fmt::format("4 slide in, {} scan lines a frame", image.introSlideSpeed())); break;
        // Any intro value outside 1..4 lands here, 0 included.
        default: row("intro", fmt::format("{} none: the picture never shows", intro)); break;
    }
    const auto outro = image.outroEffect();
    switch (outro) {
        case 2: row("outro", "2 fade out"); break;
        case 3: row("outro", fmt::format("3 tiles out, {}", orderName(image.tileOrderOut()))); break;
        case 4: row("outro", fmt::format("4 slide out, {} scan lines a frame", image.outroSlideSpeed())); break;
        default: row("outro", fmt::format("{} none", outro)); break;
    }
}

// What a scroll speed above 0 shows of glyphs of a width.
std::string scrollSpeedText(unsigned speed, unsigned width) {
    // frames uses integer division, and speed must be above 0; the caller handles 0. When advance
    // is smaller than width - 1, no clause is added. If glyphAdvance gives 8 for speed 2 and width
    // 8, the text reads "...a new glyph every 4 frames, glyphs 8 pixels apart: each glyph shows
    // whole...".
    const unsigned advance = glyphAdvance(speed, width);
    const unsigned frames = advance / speed;
    std::string shown;
    if (advance + 1 == width) {
        shown = fmt::format("the last column of each {}-wide glyph never shows (the next glyph is drawn over it)", width);
    } else if (advance == width) {
        shown = "each glyph shows whole, right after the one before";
    } else if (advance > width) {
        shown = fmt::format("all {} columns of each glyph show, and the {} between glyphs show what the band "
                            "carries in from the row below",
                            width, advance - width);
    }
    return fmt::format("{} pixel{} a frame: a new glyph every {} frame{}, glyphs {} pixels apart{}{}", speed,
                       speed == 1 ? "" : "s", frames, frames == 1 ? "" : "s", advance, shown.empty() ? "" : ": ", shown);
}

// Prefixes every line with two spaces and ends each with '\n', the last one included. When no
// newline remains, nl is npos and substr takes the rest.
std::string indented(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto nl = text.find('\n', at);
        out += "  " + text.substr(at, nl - at) + "\n";
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

}  // namespace

// Cells at or beyond shown print as spaces in 07h, so every printed row is 80 cells wide. lastAttr
// starts at -1 so the first cell always gets a colour sequence.
std::string endScreenLines(std::span<const std::uint8_t> screen, unsigned shown, bool ansiColours) {
    std::string out;
    for (unsigned r = 0; r * 160 < shown; ++r) {
        std::string line = "  ";
        int lastAttr = -1;
        std::size_t trimmed = line.size();
        for (unsigned c = 0; c < 80; ++c) {
            const unsigned cell = r * 160 + c * 2;
            const std::uint8_t ch = cell < shown ? screen[cell] : ' ';
            const std::uint8_t attr = cell + 1 < shown ? screen[cell + 1] : 0x07;
            if (ansiColours && attr != lastAttr) {
                // Bit 3 adds bold and bit 7 adds blink, and kAnsi maps attribute colour order to
                // ANSI order. 1Eh gives ESC[0;1;33;44m: foreground 6 becomes 3 in bold, and
                // background 1 becomes 4.
                line += fmt::format("\x1b[0;{}{}3{};4{}m", (attr & 0x08) != 0 ? "1;" : "", (attr & 0x80) != 0 ? "5;" : "",
                                    kAnsi[attr & 7], kAnsi[attr >> 4 & 7]);
                lastAttr = attr;
            }
            const auto shownChar = cp437Shown(ch);
            appendUtf8(line, shownChar);
            // Only blanks are trimmed: 01h (a face) and the other control codes show as glyphs.
            if (ansiColours || shownChar != ' ') trimmed = line.size();
        }
        line.resize(trimmed);
        if (ansiColours) line += "\x1b[0m";
        out += line + "\n";
    }
    return out;
}

InfoRows infoRows(std::span<const std::uint8_t, player::content::kImageSize> bytes) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // ContentImage takes mutable bytes, so it reads from a copy.
    const ContentImage image(std::span<std::uint8_t, player::content::kImageSize>(copy.data(), copy.size()));
    InfoRows rows;
    const Row row = [&](std::string_view label, const std::string& text) { rows.emplace_back(label, text); };

    row("banner", fmt::format("\"{}\"", printable(image.banner())));
    effectRows(image, row);
    std::set<std::uint16_t> glyphs;
    for (int c = 0; c < 256; ++c) glyphs.insert(image.glyphOffset(static_cast<std::uint8_t>(c)));
    row("glyphs", fmt::format("{} x {} pixels, {} different glyph places in the font sheet", image.glyphWidth(),
                              image.glyphHeight(), glyphs.size()));
    const unsigned band = image.bandScreenOffset();
    // 3200 with a glyph height of 16 reads "screen offset 3200 (row 10), rows 10..25"; the column
    // appears only when the remainder is nonzero.
    row("band", fmt::format("screen offset {} (row {}{}), rows {}..{}", band, band / 320,
                            band % 320 != 0 ? fmt::format(", column {}", band % 320) : std::string(), band / 320,
                            static_cast<long>(band / 320) + image.glyphHeight() - 1));
    const unsigned speed = image.scrollSpeed();
    // Speed 0 is answered here because scrollSpeedText divides by the speed.
    row("scroll speed", speed == 0 ? std::string("0: the band stands still") : scrollSpeedText(speed, image.glyphWidth()));
    const auto pass = walkScript(image.scrollScript());
    if (pass.restartFound) {
        row("script", fmt::format("{} bytes to the first restart: {} drawable, {} commands; one pass changes the speed "
                                  "by {:+} and leaves {} cycle{} running",
                                  pass.restartAt + 1, pass.drawable, pass.commands, pass.speedChange, pass.cycleChange,
                                  pass.cycleChange == 1 ? "" : "s"));
    } else {
        row("script", "no restart within the 4000 bytes");
    }
    const auto exitText = image.exitFeedText();
    const auto dollar = std::ranges::find(exitText, std::uint8_t{'$'});
    const auto breaks = std::count(exitText.begin(), dollar, std::uint8_t{0x0A});
    row("exit text", dollar == exitText.end() ? std::string("no \"$\": the text runs on past its 50 bytes")
                                              : fmt::format("{} bytes, {} line break{}", dollar - exitText.begin(), breaks,
                                                            breaks == 1 ? "" : "s"));
    const unsigned endLength = image.endScreenLength();
    // Rows are rounded up over at most 4000 bytes: 170 bytes gives 2 rows.
    row("end screen", fmt::format("{} bytes ({} rows{})", endLength, (std::min(endLength, 4000u) + 159) / 160,
                                  endLength > 4000 ? ", more than the screen holds" : ""));
    const auto findings = checkImage(bytes);
    const auto broken = std::ranges::count_if(findings, [](const Finding& f) { return !f.shows; });
    const auto warnings = static_cast<std::ptrdiff_t>(findings.size()) - broken;
    row("limits", broken > 0 ? fmt::format("{} broken: see retrace check", broken)
                  : warnings > 0 ? fmt::format("all kept, {} warning{}: see retrace check", warnings, warnings == 1 ? "" : "s")
                                 : std::string("all kept"));

    return rows;
}

std::string describeImage(std::span<const std::uint8_t, player::content::kImageSize> bytes, const InfoOptions& options) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // infoRows makes its own copy, so this one serves only the script and the end screen below.
    const ContentImage image(std::span<std::uint8_t, player::content::kImageSize>(copy.data(), copy.size()));
    std::string out;
    for (const auto& [label, text] : infoRows(bytes)) out += fmt::format("{:<15} {}\n", label, text);
    out += "\nscript:\n";
    out += indented(scriptToText(image.scrollScript(), image.scrollSpeed()));
    out += "\nend screen:\n";
    out += endScreenLines(image.endScreen(), std::min<unsigned>(image.endScreenLength(), 4000u), options.ansiColours);
    return out;
}

}  // namespace retrace::host::authoring
