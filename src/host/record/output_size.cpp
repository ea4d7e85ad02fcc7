/*
 * Scales frames by nearest neighbour. The constructor maps each output row to one source line.
 * scale widens that line by repeating each pixel `scale` times, and copies the row above instead
 * when two rows share a line.
 */
#include "host/record/output_size.hpp"

#include <cstring>

#include "machine/vga.hpp"

namespace retrace::host::record {

namespace {
constexpr int kSourceWidth = machine::Vga::kFrameWidth;
constexpr int kSourceHeight = machine::Vga::kFrameHeight;
}  // namespace

std::optional<Shape> shapeByName(std::string_view name) {
    if (name == "exact") return Shape::Exact;
    if (name == "4:3" || name == "4x3") return Shape::FourByThree;
    return std::nullopt;
}

FrameScaler::FrameScaler(OutputSize size) : size_(size) {
    const int h = size_.height();
    rowMap_.resize(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rowMap_[static_cast<std::size_t>(y)] = y * kSourceHeight / h;
    // At identity size no buffer is allocated, because scale hands back the source itself.
    if (!size_.identity()) out_.resize(static_cast<std::size_t>(size_.width()) * static_cast<std::size_t>(h) * 3);
}

const std::uint8_t* FrameScaler::scale(const std::uint8_t* source) {
    if (size_.identity()) return source;
    const auto n = static_cast<std::size_t>(size_.scale);
    const std::size_t outStride = static_cast<std::size_t>(size_.width()) * 3;
    int previous = -1;
    for (int y = 0; y < size_.height(); ++y) {
        std::uint8_t* dest = out_.data() + static_cast<std::size_t>(y) * outStride;
        const int row = sourceRow(y);
        if (row == previous) {
            // The row above holds the same line already: rowMap_ never decreases, so repeats
            // always follow each other.
            std::memcpy(dest, dest - outStride, outStride);  // a repeated line
            continue;
        }
        previous = row;
        const std::uint8_t* src = source + static_cast<std::size_t>(row) * kSourceWidth * 3;
        // At scale 1 a source line is exactly one output row, so one copy does it.
        if (n == 1) {
            std::memcpy(dest, src, outStride);
            continue;
        }
        for (int x = 0; x < kSourceWidth; ++x, src += 3) {
            for (std::size_t k = 0; k < n; ++k, dest += 3) std::memcpy(dest, src, 3);
        }
    }
    return out_.data();
}

}  // namespace retrace::host::record
