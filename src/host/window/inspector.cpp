/*
 * Reads the player's state out of the emulated PC after a frame and turns it into the inspector
 * side panel. readInspector copies the script, scroll counters, band placement and active colour
 * cycles from the player's content image, plus the VGA DAC, into an InspectorState value.
 * inspectorLines formats that snapshot as panel rows, and uses a ScriptMap when one is given to
 * show the source file, line and column instead of raw bytes. drawInspector fills a kPanelWidth x
 * kPanelHeight pixel buffer, draws those rows with drawText, then paints the 256 DAC colours as
 * four strips and two rows of key help.
 */
#include "host/window/inspector.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "host/authoring/command_names.hpp"
#include "host/session/player_memory.hpp"
#include "machine/clock.hpp"
#include "machine/console_font.hpp"
#include "machine/palettes.hpp"
#include "player/scroller/script.hpp"
#include "player/show.hpp"

namespace retrace::host::window {
namespace {

namespace field = player::content::field;
using player::content::kScriptSize;

// At most this many colour cycles get a row each; the rest are counted in one "and N more" row.
constexpr std::size_t kShownCycles = 8;
constexpr int kDacRow = 23;   // the DAC's ruler row; its four strips take the next four
constexpr int kDacLeft = 32;  // the strips' left edge, after their numbers
constexpr int kHelpRow = 28;  // the keys' row
// Panel colours as 0x00RRGGBB, the format drawText and the DAC strips write.
constexpr std::uint32_t kText = 0xC0C0C0;
constexpr std::uint32_t kBackground = 0x101018;
constexpr std::size_t kScreenWidth = 320;  // the band's rows are screen rows of mode 13h

namespace cmd = player::scroller::command;

// The parameter bytes that follow a command byte.

// A script byte as one character of the panel: text as itself, a command as a diamond, any
// other byte as a middle dot.
char shown(std::uint8_t b) {
    // Printable ASCII is tested first, so any command byte in that range would show as text.
    if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
    return player::scroller::isCommand(b) ? '\x04' : '\xFA';
}

// The next commands the script will carry out from the byte after `pos` on, reading as the
// player does: past the end or at a restart it goes on at byte 0. Each is listed once.
std::vector<std::string> nextCommands(const InspectorState& s, std::size_t count, const ScriptMap* script) {
    // Only commands are listed, each with its operands, so at most `count` rows come back.
    std::vector<std::string> out;
    // Marks command bytes already listed, so a loop through the script ends instead of repeating
    // its commands.
    std::vector<bool> listed(kScriptSize);
    std::size_t pos = s.scriptPos;
    // A position at or past the end, including a scriptPos of FFFFh, steps to byte 0 because pos +
    // 1 is then at least kScriptSize.
    const auto advance = [&pos] { pos = pos + 1 >= kScriptSize ? 0 : pos + 1; };
    // read counts every byte stepped over, operands included, so at most one pass of the script is
    // made even when `count` is never reached.
    for (std::size_t read = 0; read < kScriptSize && out.size() < count; ++read) {
        advance();
        const std::uint8_t b = s.script[pos];
        if (!player::scroller::isCommand(b)) continue;
        // Meeting a command already listed means reading has come round again, and nothing after
        // it would be new.
        if (listed[pos]) break;
        listed[pos] = true;
        // With a map, a command is named by the source place that wrote it; otherwise by offset,
        // name and raw operands: byte 40 with one operand 3 gives "  @40   {", the command name, "
        // 3" and "}".
        const auto place = script != nullptr ? script->placeOf(pos) : std::nullopt;
        std::string text = place ? fmt::format("  {:<7} {}", fmt::format("{}:{}", place->line, place->column),
                                                 script->writtenAt(*place))
                                 : fmt::format("  @{:<4} {{{}", pos, authoring::commandName(b));
        const bool restart = b == cmd::kRestart;
        // Steps over the operands so they are not read as commands; ++read keeps them inside the
        // one-pass limit.
        for (int i = 0; i < player::scroller::operandCount(b); ++i, ++read) {
            advance();
            if (!place) text += fmt::format(" {}", s.script[pos]);
        }
        if (!place) text += "}";
        // A tag that writes several commands ({pause}, {faster 3}) is listed once.
        if (place && !out.empty() && out.back() == text) continue;
        out.push_back(text);
        if (restart) pos = kScriptSize - 1;  // reading goes on at byte 0
    }
    return out;
}

}  // namespace

// Each field is read at its imageAddress offset through playerWord or readByte; the script is
// copied byte by byte so formatting later needs no machine.
InspectorState readInspector(const machine::Machine& pc, std::uint64_t frame) {
    InspectorState s;
    s.frame = frame;
    s.scriptPos = playerWord(pc, field::kScriptPos);
    for (std::size_t i = 0; i < kScriptSize; ++i) s.script[i] = pc.readByte(player::imageAddress(field::kScrollScript + i));
    s.speed = playerWord(pc, field::kScrollSpeed);
    s.pixelCount = pc.readByte(player::imageAddress(field::kPixelCount));
    s.glyphWidth = playerWord(pc, field::kGlyphWidth);
    s.glyphHeight = playerWord(pc, field::kGlyphHeight);
    s.bandScreenOffset = playerWord(pc, field::kBandScreenOffset);
    const std::uint16_t top = playerWord(pc, field::kCycleTop);
    // kCycleTop is the index of the newest active slot, so a top of 2 means three cycles; any top
    // at or beyond kCycleSlots gives none, which also keeps the slot reads inside the arrays.
    const std::size_t active = top < player::content::kCycleSlots ? std::size_t{top} + 1 : 0;
    for (std::size_t i = 0; i < active; ++i) {
        // Each slot array holds 16-bit words, so slot i lies 2 * i bytes past the array's start.
        const auto slot = [&](std::size_t array) { return playerWord(pc, array + 2 * i); };
        // The end is stored in bytes at three a colour; dividing by 3 gives a colour index, e.g.
        // 48 becomes 16.
        s.cycles.push_back({slot(field::kFirstColour), static_cast<std::uint16_t>(slot(field::kEndByte) / 3),
                            slot(field::kDelay), slot(field::kCountdown)});
    }
    // The DAC is copied as the VGA holds it after the frame.
    s.dac = pc.vga().dac();
    return s;
}

// Rows come in a fixed order: frame and time, the script's place with a 40-column window and a
// caret row, up to three next commands, speed and band rows, then colour cycles; every row is cut
// to kPanelColumns at the end.
std::vector<std::string> inspectorLines(const InspectorState& s, bool paused, const ScriptMap* script) {
    std::vector<std::string> lines;
    const double seconds = static_cast<double>(s.frame) / machine::kRetraceHz;
    lines.push_back(fmt::format("frame {}  {:.2f} s", s.frame, seconds));
    // Pads the row to kPanelColumns - 6 columns so the six letters of PAUSED end at the right
    // edge; a longer row is not padded and is cut later.
    if (paused) lines.back() = fmt::format("{:<{}}PAUSED", lines.back(), kPanelColumns - 6);
    lines.emplace_back();

    // The script: the text around the byte read last, marked under it, and what comes next.
    constexpr int kBefore = 12;
    std::string around, mark;
    ScriptPlace place;  // line 0: none
    if (script != nullptr && s.scriptPos < kScriptSize) place = script->placeOf(s.scriptPos).value_or(ScriptPlace{});
    // A place past the map's lines is dropped so the lines[] index below stays in range.
    if (static_cast<std::size_t>(place.line) > (script != nullptr ? script->lines.size() : 0)) place = {};
    if (s.scriptPos >= kScriptSize) {
        lines.push_back("script: not read yet");
    } else if (place.line > 0) {
        lines.push_back(fmt::format("{}:{}:{} (byte {})", script->file, place.line, place.column, s.scriptPos));
    } else {
        lines.push_back(fmt::format("script byte {} of {}", s.scriptPos, kScriptSize));
    }
    if (place.line > 0) {
        // The source line around the place, as written.
        const std::string& text = script->lines[static_cast<std::size_t>(place.line) - 1];
        // The window starts kBefore columns left of the place and is kPanelColumns wide, so the
        // caret sits in column 13; columns before the line or past its end are blanks and other
        // bytes show as '?'.
        for (int i = -kBefore; i < kPanelColumns - kBefore; ++i) {
            const long at = place.column - 1 + i;
            const auto c = at >= 0 && at < static_cast<long>(text.size()) ? static_cast<unsigned char>(text[static_cast<std::size_t>(at)]) : ' ';
            around += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            mark += i == 0 ? '^' : ' ';
        }
    } else {
        for (int i = -kBefore; i < kPanelColumns - kBefore; ++i) {
            // Before the first read the position counts as -1, so the window shows the script's
            // first bytes with the caret one column before byte 0.
            const long pos = (s.scriptPos >= kScriptSize ? -1L : long{s.scriptPos}) + i;
            around += pos >= 0 && pos < static_cast<long>(kScriptSize) ? shown(s.script[static_cast<std::size_t>(pos)]) : ' ';
            mark += i == 0 ? '^' : ' ';
        }
    }
    lines.push_back(around);
    lines.push_back(mark);
    lines.emplace_back("next commands:");
    auto next = nextCommands(s, 3, script);
    if (next.empty()) next.emplace_back("  none");
    lines.insert(lines.end(), next.begin(), next.end());
    lines.emplace_back();

    // With 8-pixel glyphs a new glyph is due when pixelCount reaches 7.
    const int dueAt = s.glyphWidth - 1;
    // speed is shown signed, so a word of FFFFh reads -1.
    lines.push_back(fmt::format("speed {}  due counter {} of {}", static_cast<std::int16_t>(s.speed), s.pixelCount, dueAt));
    // Each band row holds a screen row plus one glyph width, e.g. 328 bytes for 8-pixel glyphs;
    // rows are capped by how many of those fit in kBandBufferSize.
    const std::size_t rowLength = kScreenWidth + s.glyphWidth;
    const std::size_t rows = std::min<std::size_t>(s.glyphHeight, player::content::kBandBufferSize / rowLength);
    // The first row is the screen offset over 320 bytes a row, e.g. offset 32000 is row 100.
    const std::size_t first = s.bandScreenOffset / kScreenWidth;
    if (rows == 0) {
        lines.emplace_back("band: no rows");
    } else {
        lines.push_back(fmt::format("band rows {}-{} ({} rows)", first, first + rows - 1, rows));
        // Mode 13h has 200 rows, so band rows from 200 on are reported as off the screen.
        if (first + rows > 200) lines.push_back(fmt::format("  rows {}-{} lie below the screen", std::max<std::size_t>(first, 200), first + rows - 1));
    }
    lines.emplace_back();

    lines.push_back(s.cycles.empty() ? std::string("colour cycles: none") : fmt::format("colour cycles: {}", s.cycles.size()));
    for (std::size_t i = 0; i < s.cycles.size() && i < kShownCycles; ++i) {
        const auto& c = s.cycles[i];
        // Shown as an inclusive range and a period in frames: first 16, end 32, delay 3 reads
        // "16-31 every 4".
        lines.push_back(fmt::format("  {}-{} every {}, next in {}", c.firstColour, c.endColour - 1, c.delay + 1, c.countdown));
    }
    if (s.cycles.size() > kShownCycles) lines.push_back(fmt::format("  and {} more", s.cycles.size() - kShownCycles));
    for (auto& line : lines) {
        // Rows are single-byte code page 437, so cutting by bytes never splits a character.
        if (line.size() > static_cast<std::size_t>(kPanelColumns)) line.resize(kPanelColumns);
    }
    return lines;
}

// Each character picks 16 bytes of the 8x16 font, one a row with bit 7 the leftmost pixel; there
// is no clipping, so the caller keeps the text inside the buffer.
void drawText(std::vector<std::uint32_t>& pixels, int width, int x0, int y0, std::string_view text, std::uint32_t colour) {
    static constexpr std::array<std::uint8_t, 16> kEllipsisGlyph = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0x92, 0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // kEllipsis takes its own glyph in place of the font's glyph for that byte.
        const std::uint8_t* glyph = text[i] == kEllipsis
                                        ? kEllipsisGlyph.data()
                                        : &machine::kConsoleFont8x16[static_cast<unsigned char>(text[i]) * std::size_t{16}];
        const int left = x0 + static_cast<int>(i) * 8;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                if ((glyph[y] & (0x80 >> x)) != 0) pixels[static_cast<std::size_t>((y0 + y) * width + left + x)] = colour;
            }
        }
    }
}

void drawInspector(const InspectorState& s, bool paused, const ScriptMap* script, std::vector<std::uint32_t>& pixels) {
    // The whole buffer is painted first, since drawText writes only set pixels.
    pixels.assign(std::size_t{kPanelWidth} * kPanelHeight, kBackground);
    const auto text = [&](int row, std::string_view line, std::uint32_t colour) {
        // Each text row is 16 pixels tall, so row 23 starts at y 368.
        drawText(pixels, kPanelWidth, 0, row * 16, line.substr(0, kPanelColumns), colour);
    };
    const auto lines = inspectorLines(s, paused, script);
    // Rows stop before kDacRow, so a long list cannot overwrite the ruler and strips.
    for (std::size_t r = 0; r < lines.size() && static_cast<int>(r) < kDacRow; ++r) text(static_cast<int>(r), lines[r], kText);

    // The DAC: four strips of 64 colours, 4x16 pixels each, under a ruler of positions within a
    // strip and each beside its first colour's number.
    text(kDacRow, fmt::format("DAC{:>{}}{:<8}{:<8}{:<8}{}", "", kDacLeft / 8 - 3, 0, 16, 32, 48), kText);
    // Each strip is numbered by its first colour: 0, 64, 128, 192.
    for (int strip = 0; strip < 4; ++strip) text(kDacRow + 1 + strip, fmt::format("{:>3}", 64 * strip), kText);
    for (int c = 0; c < 256; ++c) {
        const auto eight = [&](int k) {
            // The & 63 keeps the 6-bit DAC value before dacTo8 widens it to 8 bits.
            return std::uint32_t{machine::dacTo8(s.dac[static_cast<std::size_t>(3 * c + k)] & 63)};
        };
        const std::uint32_t rgb = eight(0) << 16 | eight(1) << 8 | eight(2);
        // Colour c lies in strip c / 64 at place c % 64: colour 130 is strip 2, x = 32 + 2 * 4 =
        // 40, y = (23 + 1 + 2) * 16 = 416.
        const int x0 = kDacLeft + (c % 64) * 4;
        const int y0 = (kDacRow + 1 + c / 64) * 16;
        for (int y = 0; y < 16; ++y) {
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>((y0 + y) * kPanelWidth + x0), 4, rgb);
        }
    }
    text(kHelpRow, "F1 hide   F2 pause   F3 step", kText);
    text(kHelpRow + 1, "F4 restart   F6 fast   F7 slow", kText);
}

}  // namespace retrace::host::window
