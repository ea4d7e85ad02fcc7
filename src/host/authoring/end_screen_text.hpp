// The 80x25 end screen as editable text: one line a row, code page 437 characters as Unicode,
// colours as tags.
//
//   {yellow on blue}   from here on: foreground yellow, background blue
//   {white on red blink}  {light-cyan}  {on black}  {attr 0x1E}
//   {# a comment}      nothing;  "{{" writes "{"
//   Colours: black blue green cyan red magenta brown light-grey dark-grey light-blue
//   light-green light-cyan light-red light-magenta yellow white (backgrounds: the first 8).
// The colour starts as light-grey on black and carries on from row to row. A row shorter than
// 80 characters is filled with spaces in the colour at its end; missing rows likewise.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace retrace::host::authoring {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

std::string endScreenToText(std::span<const std::uint8_t> screen);

struct EndScreen {
    std::array<std::uint8_t, 4000> cells{};
    int rowsWritten = 0;  // rows up to the last that holds anything but spaces in the start colour
};
EndScreen parseEndScreenText(std::string_view text, std::string_view file);
// The 16 colour names, in attribute order.
std::span<const std::string_view> colourNames();

// "yellow on blue blink" for an attribute byte.
std::string attributeName(std::uint8_t attribute);

}  // namespace retrace::host::authoring
