// The smallest rectangle holding every pixel that differs between two RGB24 frames, for
// formats that store a frame as the part that changed.
#pragma once

#include <cstdint>
#include <optional>

namespace retrace::host::record {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// nullopt when the frames are equal.
std::optional<Rect> changedRect(const std::uint8_t* current, const std::uint8_t* previous, int width, int height);

}  // namespace retrace::host::record
