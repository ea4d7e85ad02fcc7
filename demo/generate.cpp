// The tool that drew the built-in intro's picture and font sheet, demo/picture.png and
// demo/font.png: a neon sunset over a perspective grid with the title in glowing letters,
// and 32 x 32 glyphs rendered from a TrueType font. Writes FOLDER/picture.png and FOLDER/font.png, both carrying the palette.
//   retrace_demo_generate FOLDER FONT.ttf
//
// Palette plan (indices; the script in script.txt cycles and copies these ranges):
//   0        background of the band: deep navy
//   1..48    sky, top to horizon
//   64..95   sun, top to bottom
//   96..97   mountains and their rim
//   98       floor; 106..121 grid lines, dim to bright
//   128..159 rainbow bars: one hue circle, cycled so the bars run
//   160..191 the title's fill: a ramp with one bright peak, cycled so a gleam sweeps over it
//   192..207 glyph face, gold, top to bottom; 208 glyph outline
//   209..224 glyph face, ice blue; 225..240 glyph face, pink (copied over 192..207 by the script)
//   241..248 stars: a twinkle ramp; 249..251 the title's halo; 255 white
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/authoring/indexed_png.hpp"
#include "host/common/errors.hpp"

namespace {

using retrace::host::authoring::dacTo8;
using retrace::host::authoring::IndexedImage;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kHorizon = 118;
constexpr int kBandTop = 160;  // the band covers rows 160..191
constexpr int kGlyph = 32;

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A gradient through several stops, t in 0..1.
Rgb ramp(std::initializer_list<Rgb> stops, double t) {
    const std::vector<Rgb> s(stops);
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(s.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(t), s.size() - 2);
    return mix(s[i], s[i + 1], t - static_cast<double>(i));
}

Rgb hue(double h) {
    h = std::fmod(h, 1.0) * 6.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    const int sector = static_cast<int>(h);
    constexpr double v = 63.0;
    switch (sector) {
        case 0: return {v, v * x, 0};
        case 1: return {v * x, v, 0};
        case 2: return {0, v, v * x};
        case 3: return {0, v * x, v};
        case 4: return {v * x, 0, v};
        default: return {v, 0, v * x};
    }
}

class Palette {
public:
    void set(int index, Rgb c) {
        const auto dac = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 63L)); };
        dac_[3 * static_cast<std::size_t>(index)] = dac(c.r);
        dac_[3 * static_cast<std::size_t>(index) + 1] = dac(c.g);
        dac_[3 * static_cast<std::size_t>(index) + 2] = dac(c.b);
    }
    void fill(IndexedImage& image) const {
        for (std::size_t i = 0; i < dac_.size(); ++i) image.rgb[i] = dacTo8(dac_[i]);
        image.paletteSize = 256;
    }

private:
    std::array<std::uint8_t, 768> dac_{};
};

Palette makePalette() {
    Palette p;
    p.set(0, {0, 0, 6});
    for (int i = 0; i < 48; ++i) {
        p.set(1 + i, ramp({{0, 0, 8}, {10, 0, 22}, {30, 3, 34}, {52, 10, 32}, {63, 32, 14}}, i / 47.0));
    }
    for (int i = 0; i < 32; ++i) p.set(64 + i, ramp({{63, 63, 30}, {63, 48, 8}, {63, 20, 24}, {58, 4, 44}}, i / 31.0));
    p.set(96, {6, 0, 14});
    p.set(97, {40, 10, 50});
    p.set(98, {3, 0, 9});
    for (int i = 0; i < 16; ++i) p.set(106 + i, mix({5, 0, 14}, {63, 16, 56}, i / 15.0));
    for (int i = 0; i < 32; ++i) p.set(128 + i, hue(i / 32.0));
    for (int i = 0; i < 32; ++i) {
        // A dim neon cyan with one bright gleam: a cycle moves the gleam through the letters.
        const double d = std::min(std::abs(i - 8), 32 - std::abs(i - 8)) / 16.0;
        const double peak = std::pow(std::max(0.0, 1.0 - d * 2.5), 2.0);
        p.set(160 + i, mix({8, 34, 52}, {63, 63, 63}, peak));
    }
    for (int i = 0; i < 16; ++i) p.set(192 + i, ramp({{63, 63, 44}, {63, 52, 8}, {60, 30, 0}, {48, 12, 0}}, i / 15.0));
    p.set(208, {10, 0, 18});
    for (int i = 0; i < 16; ++i) p.set(209 + i, ramp({{56, 63, 63}, {20, 50, 63}, {6, 24, 58}, {2, 8, 40}}, i / 15.0));
    for (int i = 0; i < 16; ++i) p.set(225 + i, ramp({{63, 54, 63}, {63, 28, 54}, {54, 6, 40}, {36, 0, 28}}, i / 15.0));
    for (int i = 0; i < 8; ++i) {
        const double t = 1.0 - std::abs(i - 3.5) / 3.5;
        p.set(241 + i, mix({12, 8, 24}, {63, 63, 63}, t * t));
    }
    p.set(249, {50, 8, 44});
    p.set(250, {34, 4, 36});
    p.set(251, {20, 2, 28});
    p.set(255, {63, 63, 63});
    return p;
}

// Grey coverage of a run of text rendered with FreeType, 0..255 a pixel.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> a;
    [[nodiscard]] int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return a[static_cast<std::size_t>(y * width + x)];
    }
};

class Font {
public:
    Font(const char* path, int pixelSize) {
        if (FT_Init_FreeType(&library_) != 0) throw retrace::host::InputError("FreeType does not start");
        if (FT_New_Face(library_, path, 0, &face_) != 0) {
            FT_Done_FreeType(library_);
            throw retrace::host::InputError(std::string(path) + ": not a font FreeType can read");
        }
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    // Renders text onto a canvas of the given size with its baseline at baseline and its
    // ink centred across; tracking adds pixels between letters.
    Coverage render(const std::string& text, int width, int height, int baseline, int tracking = 0) const {
        struct Placed {
            int x;
            char c;
        };
        std::vector<Placed> placed;
        int pen = 0;
        int inkLeft = 1 << 20, inkRight = -(1 << 20);
        for (const char c : text) {
            if (FT_Load_Char(face_, static_cast<FT_ULong>(static_cast<unsigned char>(c)), FT_LOAD_RENDER) != 0) continue;
            const auto* g = face_->glyph;
            placed.push_back({pen, c});
            if (g->bitmap.width > 0) {
                inkLeft = std::min(inkLeft, pen + g->bitmap_left);
                inkRight = std::max(inkRight, pen + g->bitmap_left + static_cast<int>(g->bitmap.width));
            }
            pen += static_cast<int>(g->advance.x >> 6) + tracking;
        }
        Coverage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
        if (inkRight < inkLeft) return out;
        const int shift = (width - (inkRight - inkLeft)) / 2 - inkLeft;
        for (const auto& p : placed) {
            FT_Load_Char(face_, static_cast<FT_ULong>(static_cast<unsigned char>(p.c)), FT_LOAD_RENDER);
            const auto* g = face_->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const int x = p.x + shift + g->bitmap_left + static_cast<int>(col);
                    const int y = baseline - g->bitmap_top + static_cast<int>(row);
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    auto& dst = out.a[static_cast<std::size_t>(y * width + x)];
                    dst = std::max(dst, g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
                }
            }
        }
        return out;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A small deterministic generator, so that every build draws the same stars.
struct Random {
    std::uint32_t state = 0x1234567u;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

double mountain(int x) {
    const double t = x / 320.0;
    const double side = std::pow(std::abs(t - 0.5) * 2.0, 1.4);
    const double wave = 0.55 + 0.25 * std::sin(t * 23.0 + 1.3) + 0.15 * std::sin(t * 57.0) + 0.05 * std::sin(t * 131.0);
    return 6.0 + 26.0 * side * wave;
}

IndexedImage makePicture(const Font& titleFont) {
    IndexedImage img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.assign(static_cast<std::size_t>(kWidth * kHeight), 0);
    const auto put = [&](int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) img.pixels[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(c);
    };

    // Sky, with stars in its upper part.
    for (int y = 0; y < kHorizon; ++y) {
        for (int x = 0; x < kWidth; ++x) put(x, y, 1 + y * 47 / (kHorizon - 1));
    }
    Random rnd;
    for (int i = 0; i < 70; ++i) {
        const int x = rnd.below(kWidth);
        const int y = rnd.below(80);
        put(x, y, 241 + rnd.below(8));
    }

    // The sun, cut by widening stripes towards the horizon.
    constexpr int cx = 160, cy = kHorizon - 2, radius = 46;
    for (int y = cy - radius; y < kHorizon; ++y) {
        const int up = kHorizon - y;
        if (up < 44) {
            const int gap = (44 - up) / 7;
            if ((up % 9) < gap) continue;
        }
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) put(x, y, 64 + (y - (cy - radius)) * 31 / (kHorizon - (cy - radius)));
        }
    }

    // Mountains with a neon rim.
    for (int x = 0; x < kWidth; ++x) {
        const int top = kHorizon - static_cast<int>(mountain(x));
        for (int y = top; y < kHorizon; ++y) put(x, y, y == top ? 97 : 96);
    }

    // The floor: a grid in perspective seen from a little above, brighter near the viewer.
    for (int y = kHorizon + 1; y < kHeight; ++y) {
        const double dy = y - kHorizon;
        const double depth = 1600.0 / dy;           // distance of this row on the floor
        const double across = depth / 160.0;        // floor units one pixel spans across
        const double along = depth * depth / 1600;  // floor units one row spans in depth
        for (int x = 0; x < kWidth; ++x) {
            const double worldX = (x - 159.5) * across;
            const double lineX = std::abs(worldX / 4.0 - std::round(worldX / 4.0)) * 4.0;
            const double lineZ = std::abs(depth / 4.0 - std::round(depth / 4.0)) * 4.0;
            const double ink = std::max(std::clamp(1.0 - lineX / across, 0.0, 1.0), std::clamp(1.0 - lineZ / along, 0.0, 1.0));
            const double near = std::pow(std::clamp((dy - 3.0) / 60.0, 0.0, 1.0), 0.8);
            const int level = static_cast<int>(std::lround(ink * near * 15.0));
            put(x, y, level > 0 ? 106 + level : 98);
        }
    }

    // Rainbow bars framing the band.
    for (const int top : {kBandTop - 6, kBandTop + kGlyph + 1}) {
        for (int y = top; y < top + 5; ++y) {
            for (int x = 0; x < kWidth; ++x) put(x, y, 128 + (x / 4) % 32);
        }
    }

    // The title: a halo, a dark outline and a gleaming fill.
    const Coverage title = titleFont.render("RETRACE", kWidth, 80, 54, 2);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int nearest = 99;
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    if (title.at(x + dx, y + dy) > 128) nearest = std::min(nearest, std::max(std::abs(dx), std::abs(dy)));
                }
            }
            if (title.at(x, y) > 128) {
                put(x, y, 160 + ((x + 2 * y) / 5) % 32);
            } else if (nearest <= 1) {
                put(x, y, 208);
            } else if (nearest <= 4 && y + 4 < kHorizon) {
                put(x, y, 247 + nearest);
            }
        }
    }
    return img;
}

IndexedImage makeFontSheet(const Font& glyphFont) {
    IndexedImage img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.assign(static_cast<std::size_t>(kWidth * kHeight), 0);
    constexpr int columns = kWidth / kGlyph;
    for (int code = 32; code < 32 + columns * (kHeight / kGlyph); ++code) {
        const int k = code - 32;
        const int ox = (k % columns) * kGlyph;
        const int oy = (k / columns) * kGlyph;
        const Coverage g = glyphFont.render(std::string(1, static_cast<char>(code)), kGlyph - 2, kGlyph, 27);
        for (int y = 0; y < kGlyph; ++y) {
            for (int x = 0; x < kGlyph - 2; ++x) {
                int colour = 0;
                if (g.at(x, y) > 110) {
                    colour = 192 + std::clamp((y - 3) * 16 / 25, 0, 15);
                } else {
                    bool edge = false;
                    for (int d = -1; d <= 1 && !edge; ++d) {
                        edge = g.at(x + d, y) > 110 || g.at(x, y + d) > 110 || g.at(x - 1, y - 1) > 110 || g.at(x - 2, y - 2) > 110;
                    }
                    if (edge) colour = 208;
                }
                img.pixels[static_cast<std::size_t>((oy + y) * kWidth + ox + x + 1)] = static_cast<std::uint8_t>(colour);
            }
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: retrace_demo_generate FOLDER FONT.ttf\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const Palette palette = makePalette();
        const Font titleFont(argv[2], 50);
        const Font glyphFont(argv[2], 32);
        IndexedImage picture = makePicture(titleFont);
        palette.fill(picture);
        retrace::host::authoring::writeIndexedPng(folder / "picture.png", picture);
        IndexedImage font = makeFontSheet(glyphFont);
        palette.fill(font);
        retrace::host::authoring::writeIndexedPng(folder / "font.png", font);
    } catch (const retrace::host::InputError& e) {
        std::fprintf(stderr, "retrace_demo_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
