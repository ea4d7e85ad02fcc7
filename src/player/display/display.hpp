// Every access of the player to the display hardware and the video BIOS.
#pragma once

#include <cstdint>

#include "player/show.hpp"

namespace retrace::player::display {

inline constexpr std::uint8_t kModeGraphics = 0x13;
inline constexpr std::uint8_t kModeText = 0x03;

// Returns when the next vertical retrace begins (never inside the current one).
void waitRetrace(Show& show);
void setVideoMode(Show& show, std::uint8_t mode);
// DAC registers first .. first + count - 1 from / to the table at address.
void loadDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table);
void readDacBlock(Show& show, std::uint8_t first, std::uint16_t count, FarPtr table);
// count bytes of run straight to the DAC ports, from colour first on. A count of 0 writes nothing.
void writeDacRange(Show& show, std::uint8_t first, const std::uint8_t* run, std::size_t count);
void loadPicturePalette(Show& show);
void copyPicture(Show& show);
void showPicture(Show& show);
void setBlankStart(Show& show);
void setSplitLine(Show& show, std::uint16_t value);

}  // namespace retrace::player::display
