/*
 * Moves the end screen between an image and the sources. The writer states the exit text either as
 * a count of line breaks or as literal exit-text. The reader first fills the screen, length and
 * exit text from endscreen.txt, then lets the [end-screen] settings override them.
 */
#include "host/authoring/source_end_screen.hpp"

#include <algorithm>

#include "host/authoring/end_screen_text.hpp"

namespace retrace::host::authoring {

namespace f = player::content::field;

void writeEndScreenSection(ManifestWriter& out, const player::content::ContentImage& image) {
    out.section("[end-screen]");
    out.line("file", tomlString(kEndScreenFile), "80x25 text screen");
    out.line("length", std::to_string(image.endScreenLength()), "bytes put on screen, 160 a row");
    const auto exitText = image.exitFeedText();
    // Counts the leading LF CR pairs. E.g. 0A 0D 0A 0D followed only by '$' gives line-breaks = 2,
    // which is the form the reader rebuilds.
    std::size_t pairs = 0;
    while (2 * pairs + 1 < exitText.size() && exitText[2 * pairs] == 0x0A && exitText[2 * pairs + 1] == 0x0D) ++pairs;
    const bool canonical = std::all_of(exitText.begin() + static_cast<std::ptrdiff_t>(2 * pairs), exitText.end(),
                                       [](std::uint8_t b) { return b == '$'; });
    // The short form needs at least one '$' after the pairs. Anything else is written as
    // exit-text, with the trailing '$' padding cut off.
    if (canonical && 2 * pairs < exitText.size()) {
        out.line("line-breaks", std::to_string(pairs), "printed after it: the DOS prompt's row");
    } else {
        std::size_t length = exitText.size();
        while (length > 0 && exitText[length - 1] == '$') --length;
        out.line("exit-text", latin1String(exitText.first(length)), "printed at exit up to the first $");
    }
}

void writeEndScreenFile(const std::filesystem::path& folder, const player::content::ContentImage& image) {
    writeText(folder / kEndScreenFile, endScreenToText(image.endScreen()));
}

void readEndScreen(const Manifest& m, const player::content::ContentImage& image) {
    const auto& end = m.table(m.root(), "end-screen");
    m.knownKeys(end, "end-screen");
    int rowsWritten = 0;
    if (const auto path = m.file(end, kEndScreenFile)) {
        const auto screen = parseEndScreenText(readText(*path), path->string());
        std::ranges::copy(screen.cells, image.endScreen().begin());
        rowsWritten = screen.rowsWritten;
        // A file with 10 written rows gives a length of 1600 and 10 line breaks before the '$'
        // padding. At most 24 breaks are written.
        image.setWord(f::kEndScreenLength, static_cast<std::uint16_t>(rowsWritten * 160));
        const auto text = image.exitFeedText();
        std::ranges::fill(text, std::uint8_t{'$'});
        for (int i = 0; i < std::min(rowsWritten, 24); ++i) {
            text[2 * static_cast<std::size_t>(i)] = 0x0A;
            text[2 * static_cast<std::size_t>(i) + 1] = 0x0D;
        }
    }
    // Read after the file, so an explicit length overrides the one the file set; without the key,
    // the current length stays.
    image.setWord(f::kEndScreenLength, static_cast<std::uint16_t>(m.integer(end, "length", 0, 0xFFFF, image.endScreenLength())));
    // Each of the two keys rewrites the same exit text, so giving both is rejected.
    if (end.get("line-breaks") != nullptr && end.get("exit-text") != nullptr) {
        m.fail(*end.get("exit-text"), "give either line-breaks or exit-text");
    }
    if (end.get("line-breaks") != nullptr) {
        const auto n = m.integer(end, "line-breaks", 0, 24, 0);
        const auto text = image.exitFeedText();
        std::ranges::fill(text, std::uint8_t{'$'});
        for (std::int64_t i = 0; i < n; ++i) {
            text[2 * static_cast<std::size_t>(i)] = 0x0A;
            text[2 * static_cast<std::size_t>(i) + 1] = 0x0D;
        }
    }
    if (const auto* n = end.get("exit-text")) {
        const auto text = image.exitFeedText();
        // The text is filled with '$' first, so the printed text ends right after the given
        // characters.
        std::ranges::fill(text, std::uint8_t{'$'});
        std::ranges::copy(m.latin1(*n, player::content::kExitFeedTextSize, "exit-text"), text.begin());
    }
}

}  // namespace retrace::host::authoring
