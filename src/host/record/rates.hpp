// Frame rates of recordings.
#pragma once

#include <cstdint>

#include "machine/host_interfaces.hpp"

namespace retrace::host::record {

using machine::kDisplayRate;
using machine::kDisplayRateDen;
using machine::kDisplayRateNum;

// GIF delays are whole centiseconds, and browsers slow down delays under 2 cs: GIFs play at
// 50 frames a second (2 cs each), showing at each 1/50 s the frame the display shows then.
inline constexpr int kGifRate = 50;
inline constexpr int kGifDelayCs = 100 / kGifRate;

// Frames (at the display's rate) that a number of seconds lasts, rounded to the nearest.
inline std::uint64_t framesFor(double seconds) {
    return static_cast<std::uint64_t>(seconds * kDisplayRate + 0.5);
}

// The display frame that shows at the start of GIF frame k.
inline std::uint64_t gifSourceFrame(std::uint64_t k) {
    return k * kDisplayRateNum / (static_cast<std::uint64_t>(kDisplayRateDen) * kGifRate);
}

}  // namespace retrace::host::record
