/*
 * Checks FrameScaler against the 640x400 RGB source frame. For both shapes at several scales,
 * output row y comes from source row y*400/h and each source pixel is repeated scale times across.
 * With the default size, the source pointer is returned unchanged.
 */
#include "host/record/output_size.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "machine/vga.hpp"

namespace retrace::host::record {
namespace {

TEST(FrameScaler, FourByThreeRepeatsLinesEvenlyAndExactMultipliesPixels) {
    std::vector<std::uint8_t> source(machine::Vga::kFrameBytes);
    // Truncating i*31/7 to a byte gives values that vary from byte to byte (i=7 gives 31), so a
    // wrong row or column shows up as a mismatch.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 31 / 7);
    for (const OutputSize size : {OutputSize{Shape::FourByThree, 1}, OutputSize{Shape::FourByThree, 2},
                                  OutputSize{Shape::Exact, 2}, OutputSize{Shape::Exact, 3}}) {
        FrameScaler scaler(size);
        const std::uint8_t* out = scaler.scale(source.data());
        const int w = size.width(), h = size.height();
        std::vector<int> shown(400, 0);
        for (int y = 0; y < h; ++y) {
            const int row = scaler.sourceRow(y);
            // For example, with h=480, y=6 maps to source row 5; over the whole frame, 80 of the
            // 400 source rows appear twice.
            ASSERT_EQ(row, y * 400 / h);
            ++shown[static_cast<std::size_t>(row)];
            // Stepping by 97 samples columns across the whole width while keeping the test fast.
            for (int x = 0; x < w; x += 97) {
                const int col = x / size.scale;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)],
                              source[(std::size_t(row) * 640 + std::size_t(col)) * 3 + std::size_t(c)]);
                }
            }
        }
        // Every line is shown, none more than once beyond its share.
        const int share = h / 400;
        for (const int count : shown) {
            EXPECT_GE(count, share);
            EXPECT_LE(count, share + 1);
        }
    }
    // The default OutputSize needs no scaling, so scale hands back the caller's own buffer instead
    // of copying it.
    FrameScaler same(OutputSize{});
    EXPECT_EQ(same.scale(source.data()), source.data());
}

}  // namespace
}  // namespace retrace::host::record
