// Tile transitions: the screen as 16 x 10 tiles of 20 x 20 pixels, changed one per retrace
// in the order the content gives.
#pragma once

#include <cstdint>
#include <span>

#include "player/show.hpp"

namespace retrace::player::transitions {

void tilesIn(Show& show);
void tilesOut(Show& show);
void tileSequence(Show& show, std::span<const std::uint8_t, content::kTileOrderSize> order);
// Codes A0h..FFh name rows below the screen: they change nothing.
void drawTile(Show& show, std::uint8_t code);
void eraseTile(Show& show, std::uint8_t code);

}  // namespace retrace::player::transitions
