// The size of recorded frames: pixel-exact (640x400 times a whole number) or 4:3 with sharp
// nearest-neighbour rows (640x480 times a whole number), and the scaling from the display's
// 640x400 frames to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/host_interfaces.hpp"

namespace retrace::host::record {

enum class Shape : std::uint8_t {
    Exact,        // 640N x 400N: every scan-out pixel an N x N block; pixels 5:6 (shows 4:3)
    FourByThree,  // 640N x 480N: square pixels; each of the 400 lines 2.4N rows tall, rounded down or up
};

struct OutputSize {
    Shape shape = Shape::Exact;
    int scale = 1;

    [[nodiscard]] int width() const { return machine::kFrameWidth * scale; }
    [[nodiscard]] int height() const {
        return (shape == Shape::Exact ? machine::kFrameHeight : machine::kPictureHeight) * scale;
    }
    // The pixel aspect that makes the picture show 4:3, as width : height of one pixel (the
    // sample aspect ratio of video streams): 5:6 at the exact size, pixels a little taller
    // than wide.
    [[nodiscard]] int sarNum() const { return shape == Shape::Exact ? 5 : 1; }
    [[nodiscard]] int sarDen() const { return shape == Shape::Exact ? 6 : 1; }
    // The same as a PNG pHYs chunk says it: pixels per unit across and down (6:5).
    [[nodiscard]] std::uint32_t physX() const { return static_cast<std::uint32_t>(sarDen()); }
    [[nodiscard]] std::uint32_t physY() const { return static_cast<std::uint32_t>(sarNum()); }
    [[nodiscard]] bool identity() const { return shape == Shape::Exact && scale == 1; }
    bool operator==(const OutputSize&) const = default;
};

// "exact" or "4:3" (also "4x3"); nullopt for anything else.
std::optional<Shape> shapeByName(std::string_view name);

// Scales 640x400 RGB24 frames to an output size, nearest neighbour: sharp pixel edges, no
// colour that the frame does not hold.
class FrameScaler {
public:
    explicit FrameScaler(OutputSize size);
    [[nodiscard]] OutputSize size() const { return size_; }
    // The scaled frame (width x height RGB24 rows); the source itself when no scaling is needed.
    // Valid until the next call.
    const std::uint8_t* scale(const std::uint8_t* source);
    // The source line (0..399) shown on output row y.
    [[nodiscard]] int sourceRow(int y) const { return rowMap_[static_cast<std::size_t>(y)]; }

private:
    OutputSize size_;
    std::vector<int> rowMap_;
    std::vector<std::uint8_t> out_;
};

}  // namespace retrace::host::record
