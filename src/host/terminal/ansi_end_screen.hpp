// The text console the program leaves, shown on the user's terminal when it ends: code page
// 437 glyphs as Unicode, attributes as colours. Every byte of text memory becomes a printable
// glyph, so nothing the image holds can form a control or escape sequence on the terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace retrace::host {

enum class TerminalColours {
    Ansi16,    // SGR 30-37/90-97 and 40-47: the terminal's own palette
    TrueColour // SGR 38;2 and 48;2 with the VGA text-mode colours
};

// The colour mode the environment announces (COLORTERM=truecolor or 24bit: true colour).
TerminalColours terminalColoursFromEnvironment();

// The screen as lines for a terminal, each ending in a colour reset and a line break. Rows are
// shown from the top through the last row that shows anything, and at least through the row
// above the cursor: the exit text moved the cursor down so that the prompt comes below the
// end screen, and the shell's prompt then comes where the DOS prompt would. Blank cells (a
// space, 00h or FFh on black) at the end of a row are left out, and so is what lies past
// `columns` (a terminal narrower than the screen's 80 would wrap the rows and break boxes).
std::string renderEndScreen(std::span<const std::uint8_t, 4000> screen, int cursorRow, TerminalColours colours,
                            int columns = 80);

}  // namespace retrace::host
