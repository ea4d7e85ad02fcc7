// The content's choice of start, intro and outro effects.
#pragma once

#include "player/show.hpp"

namespace retrace::player::transitions {

namespace effect {
inline constexpr std::uint8_t kNone = 1;
inline constexpr std::uint8_t kInstant = 1;
inline constexpr std::uint8_t kFade = 2;
inline constexpr std::uint8_t kTiles = 3;
inline constexpr std::uint8_t kSlide = 4;
}  // namespace effect

// Each reads its byte when called and runs the matching effect; other values do nothing.
void runStartEffect(Show& show);
void runIntroEffect(Show& show);
void runOutroEffect(Show& show);

}  // namespace retrace::player::transitions
