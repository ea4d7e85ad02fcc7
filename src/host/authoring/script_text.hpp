// The scroll script as editable text.
//
//   Text is written as itself: every printable ASCII character (20h..7Eh) is that byte.
//   A tag in braces writes commands or any byte value:
//     {restart}                 E7h: reading goes back to byte 0
//     {faster} {faster N}       F2h (N times): scroll speed + 1
//     {slower} {slower N}       F3h (N times): scroll speed - 1
//     {cycle FIRST END DELAY}   FAh: rotate colours FIRST..END-1 every DELAY+1 frames
//     {drop-restore}            FBh: stop the newest cycle, its colours back as in the picture
//     {drop}                    FCh: stop the newest cycle, its colours as they are
//     {copy FIRST END DEST}     FDh: picture colours FIRST..END-1 to the colours from DEST on
//     {pause FRAMES}            the band stands still for FRAMES frames: {slower S}, FRAMES
//                               spaces, {faster S}, with S the speed at that point
//     {0xE7 200 0x00*12}        bytes by value, decimal or hexadecimal, *N repeats
//     {# a comment}             nothing
//   "{{" writes "{". A line break writes one space, except after a line that ends with a
//   tag, and at the end of the file, where it writes nothing. Bytes that do not fit on the
//   field's 4000 are an error; bytes not written are 00h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/authoring/command_names.hpp"
#include "host/authoring/text_input.hpp"

namespace retrace::host::authoring {

// The notation for a whole script field; trailing 00h bytes are left out. Bytes after the
// first restart, which the player never reads, follow a comment that says so. Given the speed
// the show starts with, pauses are written as {pause N}.
std::string scriptToText(std::span<const std::uint8_t> script, std::optional<std::uint16_t> initialSpeed = {});

// The bytes the notation stands for. initialSpeed is the speed the show starts with (for
// {pause}). Errors name file, line and column.
// places, when given, receives where in the text each byte was written.
std::vector<std::uint8_t> parseScriptText(std::string_view text, std::string_view file, std::uint16_t initialSpeed,
                                          std::vector<TextPos>* places = nullptr);

}  // namespace retrace::host::authoring
