// Code page 437 characters as Unicode, for showing and editing text screens. Byte 00h is shown
// as U+2400 so that every byte has a character of its own.
#pragma once

#include <cstdint>
#include <optional>

namespace retrace::host::authoring {

std::uint32_t cp437ToUnicode(std::uint8_t b);
// The byte whose character this is, or nullopt.
std::optional<std::uint8_t> unicodeToCp437(std::uint32_t codePoint);

}  // namespace retrace::host::authoring
