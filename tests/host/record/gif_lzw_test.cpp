// The GIF coder's output reads back through giflib as the indices it was given, wherever the
// clears fall (at every code width, in the middle of a table, when it is full), and choosing
// where to clear makes banded pictures smaller than clearing only when the table is full.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "host/record/gif_lzw.hpp"

namespace retrace::host::record {
namespace {

struct Picture {
    int width, height, minCodeSize;
    std::vector<std::uint8_t> indices;
};

// A one-image GIF around the coder's data.
std::vector<std::uint8_t> gifOf(const Picture& p, GifClearing clearing) {
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    const auto word = [&](int v) {
        g.push_back(static_cast<std::uint8_t>(v & 0xFF));
        g.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    word(p.width);
    word(p.height);
    g.insert(g.end(), {0x70, 0, 0, 0x2C});
    word(0), word(0), word(p.width), word(p.height);
    g.push_back(static_cast<std::uint8_t>(0x80 | (p.minCodeSize - 1)));
    for (int i = 0; i < (1 << p.minCodeSize); ++i) g.insert(g.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    appendGifLzw(g, p.indices, p.width, p.minCodeSize, clearing);
    g.push_back(0x3B);
    return g;
}

struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

int readBytes(GifFileType* gif, GifByteType* to, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(n), r->bytes->size() - r->at);
    std::memcpy(to, r->bytes->data() + r->at, k);
    r->at += k;
    return static_cast<int>(k);
}

// The indices giflib decodes, or an empty vector when it cannot.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& gifBytes) {
    Reader reader{&gifBytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &error);
    if (gif == nullptr) return {};
    std::vector<std::uint8_t> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& im = gif->SavedImages[0];
        out.assign(im.RasterBits, im.RasterBits + im.ImageDesc.Width * im.ImageDesc.Height);
    }
    DGifCloseFile(gif, &error);
    return out;
}

Picture noise(int width, int height, int minCodeSize, unsigned seed) {
    Picture p{width, height, minCodeSize, {}};
    std::mt19937 random(seed);
    p.indices.resize(static_cast<std::size_t>(width * height));
    for (auto& i : p.indices) i = static_cast<std::uint8_t>(random() % (1u << minCodeSize));
    return p;
}

// Bands of unlike content, rows repeated two or three times as the 4:3 frames have them:
// stripes, noise of few colours, a flat run.
Picture bands() {
    Picture p{320, 0, 8, {}};
    std::mt19937 random(7);
    std::vector<std::uint8_t> row(320);
    for (int band = 0; band < 12; ++band) {
        for (int source = 0; source < 10; ++source) {
            for (int x = 0; x < 320; ++x) {
                switch (band % 3) {
                    case 0: row[std::size_t(x)] = static_cast<std::uint8_t>(band * 20 + (x / 8 + source) % 16); break;
                    case 1: row[std::size_t(x)] = static_cast<std::uint8_t>(100 + random() % 6); break;
                    default: row[std::size_t(x)] = 0; break;
                }
            }
            for (int copy = 0; copy < 2 + source % 2; ++copy, ++p.height) p.indices.insert(p.indices.end(), row.begin(), row.end());
        }
    }
    return p;
}

TEST(GifLzw, DecodesToTheIndicesWhereverTheTableIsCleared) {
    struct Case {
        const char* name;
        Picture picture;
    };
    std::vector<Case> cases = {
        {"one pixel", Picture{1, 1, 2, {3}}},
        {"two colours in runs", Picture{64, 4, 2, std::vector<std::uint8_t>(256, 1)}},
        {"one long run (codes that name themselves)", Picture{1000, 60, 8, std::vector<std::uint8_t>(60000, 9)}},
        {"noise, 12-bit codes and full tables", noise(300, 100, 8, 1)},
        {"noise of four colours", noise(123, 77, 2, 2)},
        {"bands", bands()},
    };
    // Rows (so clears) around the lengths where 8-bit codes widen: 9 bits to 10 after 254
    // entries, 10 to 11 after 766, 11 to 12 after 1790.
    for (int width : {253, 254, 255, 256, 765, 766, 767, 1789, 1790, 1791, 3837, 3838, 3839}) {
        cases.push_back({"noise in rows near a code width", noise(width, 3, 8, static_cast<unsigned>(width))});
    }
    for (const auto& c : cases) {
        for (auto clearing : {GifClearing::Chosen, GifClearing::WhenFull, GifClearing::EveryRow}) {
            EXPECT_EQ(decode(gifOf(c.picture, clearing)), c.picture.indices)
                << c.name << " (" << c.picture.width << " wide), clearing " << int(clearing);
        }
    }
}

TEST(GifLzw, ChosenClearsMakeBandedPicturesSmaller) {
    const Picture p = bands();
    const auto chosen = gifOf(p, GifClearing::Chosen).size();
    const auto whenFull = gifOf(p, GifClearing::WhenFull).size();
    EXPECT_LT(chosen, whenFull);
}

}  // namespace
}  // namespace retrace::host::record
