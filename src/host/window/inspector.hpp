// The window's inspector: the player's state after a frame, read from the PC's memory and DAC
// where the player keeps it (its content image, loaded at a fixed place), and drawn as a side
// panel beside the picture in the text mode's 8x16 font.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/script_map.hpp"
#include "machine/machine.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::window {

struct CycleState {
    std::uint16_t firstColour = 0;
    std::uint16_t endColour = 0;  // one past the last colour of the range
    std::uint16_t delay = 0;      // the range turns every delay + 1 frames
    std::uint16_t countdown = 0;  // frames before its next turn
};

struct InspectorState {
    std::uint64_t frame = 0;
    std::uint16_t scriptPos = 0xFFFF;  // the script byte read last; FFFFh before the first
    std::array<std::uint8_t, player::content::kScriptSize> script{};
    std::uint16_t speed = 0;       // pixels a frame
    std::uint8_t pixelCount = 0;   // pixels moved since the last glyph
    std::uint16_t glyphWidth = 0;  // a glyph is due when pixelCount reaches glyphWidth - 1
    std::uint16_t glyphHeight = 0;
    std::uint16_t bandScreenOffset = 0;
    std::vector<CycleState> cycles;  // the active ones, oldest first
    std::array<std::uint8_t, 768> dac{};  // 6-bit values, as the display shows them
};

// The state as the PC holds it after `frame` completed.
InspectorState readInspector(const machine::Machine& pc, std::uint64_t frame);

// Draws text in the text mode's 8x16 font into 0x00RRGGBB pixels `width` wide, from (x0, y0);
// only the glyphs' set pixels are written. kEllipsis stands for an ellipsis, which the code page
// lacks.
inline constexpr char kEllipsis = '\x01';
void drawText(std::vector<std::uint32_t>& pixels, int width, int x0, int y0, std::string_view text, std::uint32_t colour);

inline constexpr int kPanelWidth = 320;
inline constexpr int kPanelHeight = machine::kPictureHeight;
inline constexpr int kPanelColumns = kPanelWidth / 8;

// The panel's text, one string a row of at most kPanelColumns bytes in code page 437. With the
// script's map (a show of a source folder), the script's place is its file, line and column,
// with the source line around it, and the next commands are the tags as written.
std::vector<std::string> inspectorLines(const InspectorState& state, bool paused, const ScriptMap* script = nullptr);

// Draws the panel: its text, then the DAC's 256 colours as a strip below it. 0x00RRGGBB pixels,
// kPanelWidth x kPanelHeight.
void drawInspector(const InspectorState& state, bool paused, const ScriptMap* script, std::vector<std::uint32_t>& pixels);

}  // namespace retrace::host::window
