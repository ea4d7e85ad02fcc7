// Draws retrace's application icon: a monitor whose screen shows a VGA intro in coarse pixels
// (a dark sky, two copper bars, a scroll band of glyph blocks), with a transparent background.
//   retrace_generate_icon SIZE OUT.png
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba rgb(int hex) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0F, static_cast<float>((hex >> 8) & 0xFF) / 255.0F,
            static_cast<float>(hex & 0xFF) / 255.0F, 1.0F};
}

// Inside a rectangle with rounded corners; coordinates in icon units (0..1).
bool inRoundedRect(float x, float y, float left, float top, float right, float bottom, float radius) {
    if (x < left || x > right || y < top || y > bottom) return false;
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The screen's picture on a grid of 24x16 coarse pixels: what an intro looks like from afar.
constexpr int kGridX = 24;
constexpr int kGridY = 16;
constexpr std::array<std::string_view, 5> kGlyphs = {
    // "RETRACE" in 3x5 blocks, scrolled one column past the left edge.
    "##..###.###.##..###.###.###.",
    "#.#.#....#..#.#.#.#.#...#...",
    "##..##...#..##..###.#...##..",
    "#.#.#....#..#.#.#.#.#...#...",
    "#.#.###..#..#.#.#.#.###.###.",
};

Rgba screenPixel(int gx, int gy) {
    // Sky: dark blue at the top to violet at the band.
    const float t = static_cast<float>(gy) / kGridY;
    Rgba sky{0.05F + 0.25F * t, 0.04F + 0.05F * t, 0.25F + 0.30F * t, 1.0F};
    // Copper bars: a bright middle row with darker rows above and below.
    constexpr std::array<int, 2> kBarRows = {2, 6};
    constexpr std::array<int, 2> kBarColours = {0xFF6030, 0x40B0FF};
    for (std::size_t i = 0; i < kBarRows.size(); ++i) {
        const int distance = std::abs(gy - kBarRows[i]);
        if (distance <= 1) {
            Rgba bar = rgb(kBarColours[i]);
            const float shade = distance == 0 ? 1.0F : 0.55F;
            return {bar.r * shade, bar.g * shade, bar.b * shade, 1.0F};
        }
    }
    // The scroll band, rows 10..14: glyph blocks in yellow on black.
    if (gy >= 10 && gy <= 14) {
        const auto& row = kGlyphs[static_cast<std::size_t>(gy - 10)];
        const int column = gx + 1;
        const bool lit = column < static_cast<int>(row.size()) && row[static_cast<std::size_t>(column)] == '#';
        return lit ? rgb(0xFFE040) : rgb(0x000000);
    }
    return sky;
}

Rgba sample(float x, float y) {
    // Monitor body, screen, neck and foot, from the front.
    constexpr float kLeft = 0.06F, kRight = 0.94F, kTop = 0.10F, kBottom = 0.76F;
    constexpr float kScreenLeft = 0.12F, kScreenRight = 0.88F, kScreenTop = 0.16F, kScreenBottom = 0.66F;
    if (inRoundedRect(x, y, kScreenLeft, kScreenTop, kScreenRight, kScreenBottom, 0.02F)) {
        const int gx = std::min(kGridX - 1, static_cast<int>((x - kScreenLeft) / (kScreenRight - kScreenLeft) * kGridX));
        const int gy = std::min(kGridY - 1, static_cast<int>((y - kScreenTop) / (kScreenBottom - kScreenTop) * kGridY));
        return screenPixel(gx, gy);
    }
    if (inRoundedRect(x, y, kLeft, kTop, kRight, kBottom, 0.06F)) {
        // The bezel, lighter towards the top; a power light at the bottom right.
        if ((x - 0.84F) * (x - 0.84F) + (y - 0.71F) * (y - 0.71F) < 0.012F * 0.012F) return rgb(0x50FF50);
        const float shade = 0.30F - 0.12F * (y - kTop) / (kBottom - kTop);
        return {shade, shade, shade + 0.03F, 1.0F};
    }
    if (inRoundedRect(x, y, 0.42F, 0.74F, 0.58F, 0.86F, 0.0F)) return rgb(0x2A2A30);
    if (inRoundedRect(x, y, 0.26F, 0.84F, 0.74F, 0.92F, 0.03F)) return rgb(0x3A3A42);
    return {0.0F, 0.0F, 0.0F, 0.0F};
}

std::vector<std::uint8_t> draw(int size) {
    constexpr int kSub = 4;  // 4x4 samples a pixel: smooth edges at small sizes
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5F) / kSub) / static_cast<float>(size);
                    const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5F) / kSub) / static_cast<float>(size);
                    const Rgba c = sample(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            auto* out = &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4];
            const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); };
            if (a > 0) {
                out[0] = byte(r / a);
                out[1] = byte(g / a);
                out[2] = byte(b / a);
            }
            out[3] = byte(a / (kSub * kSub));
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    int size = 0;
    if (args.size() == 3) {
        const std::string_view text = args[1];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (ec != std::errc() || end != text.data() + text.size()) size = 0;
    }
    if (size < 16 || size > 1024) {
        std::fputs("usage: retrace_generate_icon SIZE OUT.png (SIZE 16..1024)\n", stderr);
        return 2;
    }
    const auto pixels = draw(size);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    const std::string out = args[2];
    const std::string temp = out + ".tmp";
    if (png_image_write_to_file(&image, temp.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "retrace_generate_icon: %s: %s\n", temp.c_str(), image.message);
        std::remove(temp.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "retrace_generate_icon: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
