/*
 * Finds the changed box by trimming equal rows from the top and bottom with whole-row memcmp,
 * then, within the rows left, trimming equal pixels from each side; both frames must be packed
 * rows of width*3 bytes.
 */
#include "host/record/changed_rect.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace retrace::host::record {

std::optional<Rect> changedRect(const std::uint8_t* current, const std::uint8_t* previous, int width, int height) {
    const auto stride = static_cast<std::size_t>(width) * 3;
    auto row = [&](const std::uint8_t* frame, int y) { return frame + static_cast<std::size_t>(y) * stride; };
    int top = 0, bottom = height;
    while (top < bottom && std::memcmp(row(current, top), row(previous, top), stride) == 0) ++top;
    if (top == bottom) return std::nullopt;
    while (std::memcmp(row(current, bottom - 1), row(previous, bottom - 1), stride) == 0) --bottom;
    int left = width, right = 0;
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* a = row(current, y);
        const std::uint8_t* b = row(previous, y);
        int x = 0;
        while (x < left && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) ++x;
        left = std::min(left, x);
        int z = width;
        while (z > right && std::memcmp(a + 3 * (z - 1), b + 3 * (z - 1), 3) == 0) --z;
        right = std::max(right, z);
    }
    // For 4x3 frames that differ only at pixel (1,1): top 1, bottom 2, left 1, right 2, giving
    // {1,1,1,1}.
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace retrace::host::record
