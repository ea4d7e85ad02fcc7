// Code page 437, the text console's characters, as Unicode: one table for every place that shows
// or edits text screens (the terminal's end screen, the end screen's source, the inspector).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace retrace::host {

// The character of byte b, every byte its own (00h as U+2400, for editing).
std::uint32_t cp437ToUnicode(std::uint8_t b);
// The character the VGA shows for byte b: the same, but 00h and FFh, blank there, as a space.
std::uint32_t cp437Shown(std::uint8_t b);
// The byte whose character this is, or nullopt.
std::optional<std::uint8_t> unicodeToCp437(std::uint32_t codePoint);
// Appends a code point (up to U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace retrace::host
