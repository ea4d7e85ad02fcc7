/*
 * Writes the [scroll] section and script.txt from a content image, and reads them back into it.
 * The section holds the start speed and the band's place, written as a screen row where the offset
 * is a whole row on screen and as a raw screen offset otherwise. readScroll sets the speed before
 * it parses the script, because parseScriptText is given that speed. It returns the script's file,
 * text and the position of each written byte, so later findings can name a line and column.
 */
#include "host/authoring/source_script.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/authoring/script_text.hpp"

namespace retrace::host::authoring {

namespace f = player::content::field;

void writeScrollSection(ManifestWriter& out, const player::content::ContentImage& image) {
    out.section("[scroll]");
    out.line("script", tomlString(kScriptFile));
    out.line("speed", std::to_string(image.scrollSpeed()), "pixels a frame at the start");
    // Example: offset 57600 is 320*180, so it is written as row 180; 57601 is not a multiple of
    // 320, and 64000 gives row 200, so both are written as screen-offset.
    if (image.bandScreenOffset() % 320 == 0 && image.bandScreenOffset() / 320 <= 199) {
        out.line("row", std::to_string(image.bandScreenOffset() / 320), "the band's top screen row");
    } else {
        out.line("screen-offset", std::to_string(image.bandScreenOffset()), "the band's first pixel on screen");
    }
}

void writeScrollFile(const std::filesystem::path& folder, const player::content::ContentImage& image) {
    // The three leading lines are comments in the script notation, so reading the file back skips
    // them.
    writeText(folder / kScriptFile,
              "{# Text as itself. Tags: faster N, slower N, cycle FIRST END DELAY, drop, drop-restore,}\n"
              "{# copy FIRST END DEST, pause FRAMES, restart, bytes such as 0xE7 or 0x20*5, # comments.}\n"
              "{# Two opening braces write one. A line break is a space, except after a tag.}\n" +
                  scriptToText(image.scrollScript(), image.scrollSpeed()));
}

ScriptSource readScroll(const Manifest& m, const player::content::ContentImage& image) {
    ScriptSource source;
    const auto& scroll = m.table(m.root(), "scroll");
    m.knownKeys(scroll, "scroll");
    // A missing speed keeps the image's current one; the range 0..0xFFFF matches the 16-bit field
    // the cast fills.
    const auto speed = static_cast<std::uint16_t>(m.integer(scroll, "speed", 0, 0xFFFF, image.scrollSpeed()));
    image.setScrollSpeed(speed);
    // A manifest that gives both row and screen-offset is refused, with the screen-offset key
    // named.
    if (scroll.get("row") != nullptr && scroll.get("screen-offset") != nullptr) {
        m.fail(*scroll.get("screen-offset"), "give either row or screen-offset");
    }
    if (scroll.get("row") != nullptr) {
        const auto* row = scroll.get("row");
        // The full int32 range is read here so that the check below can refuse out-of-range rows
        // with a message that names the screen's rows.
        const auto value = m.integer(*row, INT32_MIN, INT32_MAX, "row");
        if (value < 0 || value > 199) {
            m.fail(*row, fmt::format("row must lie in 0..199, the screen's rows, found {}: the video memory below row 199 "
                                     "is never shown (screen-offset reaches it, for images that put the band there)",
                                     value));
        }
        // The row becomes an offset of 320 bytes a row; the largest, 320*199 = 63680, fits the
        // 16-bit field.
        image.setWord(f::kBandScreenOffset, static_cast<std::uint16_t>(320 * value));
    } else {
        image.setWord(f::kBandScreenOffset,
                      static_cast<std::uint16_t>(m.integer(scroll, "screen-offset", 0, 0xFFFF, image.bandScreenOffset())));
    }
    // With no script file, the image's script is left as it was and source.file stays empty.
    if (const auto path = m.file(scroll, kScriptFile)) {
        source.file = path->string();
        source.text = readText(*path);
        const auto script = parseScriptText(source.text, path->string(), speed, &source.places);
        // The script area is zeroed before the copy, so bytes past the new script's end do not
        // keep the old script's.
        std::ranges::fill(image.scrollScript(), std::uint8_t{0});
        std::ranges::copy(script, image.scrollScript().begin());
    }
    return source;
}

}  // namespace retrace::host::authoring
