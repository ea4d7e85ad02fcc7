/*
 * Builds the two default DAC palettes at compile time and returns references to them. The text
 * palette gives each of its 64 entries a colour taken from the six bits of that entry's own index.
 * The graphics palette is made of the 16 text colours, a 16-step grey ramp and nine 24-entry hue
 * wheels, 248 entries in all.
 */
#include "machine/palettes.hpp"

namespace retrace::machine {
namespace {

// Entry i of the text palette: red = 42*b2 + 21*b5, green = 42*b1 + 21*b4, blue = 42*b0 + 21*b3.
constexpr void setTextEntry(DacPalette& p, int entry, int i) {
    // Example: i = 20 (010100b) has bits 2 and 4 set, so the entry becomes red 42, green 21, blue
    // 0.
    auto bit = [i](int k) { return (i >> k) & 1; };
    p[3 * entry + 0] = static_cast<std::uint8_t>(42 * bit(2) + 21 * bit(5));
    p[3 * entry + 1] = static_cast<std::uint8_t>(42 * bit(1) + 21 * bit(4));
    p[3 * entry + 2] = static_cast<std::uint8_t>(42 * bit(0) + 21 * bit(3));
}

constexpr DacPalette makeTextPalette() {
    DacPalette p{};
    // Only bytes 0..191 are written, so entries 64..255 stay zero.
    for (int i = 0; i < 64; ++i) setTextEntry(p, i, i);
    return p;
}

constexpr DacPalette makeGraphicsPalette() {
    DacPalette p{};
    // Entry c copies the text entry of the DAC register that colour c maps to. Colour 6 gets entry
    // 20's (42, 21, 0), and colour 8 gets entry 56's (21, 21, 21).
    for (int c = 0; c < 16; ++c) setTextEntry(p, c, kTextColourToDac[static_cast<std::size_t>(c)]);

    constexpr std::array<std::uint8_t, 16> greys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                    28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k) p[3 * (16 + i) + k] = greys[static_cast<std::size_t>(i)];
    }

    constexpr int blocks[9][2] = {{63, 0},  {63, 31}, {63, 45}, {28, 0}, {28, 14},
                                  {28, 20}, {16, 0},  {16, 8},  {16, 11}};
    // The hue wheel as level indices (red, green, blue).
    constexpr int wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                  {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                  {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                  {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    int entry = 32;
    for (const auto& block : blocks) {
        const int high = block[0];
        const int low = block[1];
        int level[5];
        level[0] = low;
        level[4] = high;
        for (int k = 1; k <= 3; ++k) {
            // low + (high - low) * k / 4, rounded half down.
            const int num = (high - low) * k;
            int q = num / 4;
            // Example with high 16 and low 11: for k = 3, num is 15, so q is 3 with remainder 3.
            // The remainder rounds q up to 4, and the level is 15.
            if (num % 4 > 2) ++q;  // remainder 2 is exactly half: round down
            level[k] = low + q;
        }
        for (const auto& w : wheel) {
            // Each block fills 24 entries, starting at 32, so the nine blocks end at entry 247.
            for (int k = 0; k < 3; ++k) p[3 * entry + k] = static_cast<std::uint8_t>(level[w[k]]);
            ++entry;
        }
    }
    // Entries 248..255 stay black.
    return p;
}

constexpr DacPalette kText = makeTextPalette();
constexpr DacPalette kGraphics = makeGraphicsPalette();

}  // namespace

const DacPalette& defaultTextPalette() { return kText; }
const DacPalette& defaultGraphicsPalette() { return kGraphics; }

}  // namespace retrace::machine
