// The palette file: read in both notations, and the picture's and font sheet's pixels mapped onto
// its positions by colour, whatever order an editor left their own palettes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/indexed_png.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/authoring/source_palette.hpp"
#include "host/common/errors.hpp"
#include "host/output/png.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// Runs f and gives back the message of the InputError it throws, or "no error" when it returns
// normally; any other exception passes on to the caller.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const host::InputError& e) {
        return e.what();
    }
    return "no error";
}

// Each case writes its text as p.gpl and reads it back. The GIMP form may carry a byte-order mark,
// CR LF endings, header, Name, Columns and # lines, and names after the three numbers. The plain
// form takes six hex digits, with or without a leading #. Eight-bit values come back as six-bit
// DAC values, so 255 0 4 gives 63 0 1 and 252 gives 63.
TEST(AuthoringPalette, BothNotationsReadOrFailWithTheLine) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 6> first;  // DAC values of positions 0 and 1
        // Compared only as a prefix, so the real message may go on with more detail.
        const char* error;                   // after "FILE:", or empty
    };
    const Case cases[] = {
        {"GIMP Palette\nName: x\nColumns: 16\n# note\n255 0 4 red\n  0  0 252\tblue\n", {63, 0, 1, 0, 0, 63}, ""},
        {"\xEF\xBB\xBFGIMP Palette\r\n255 255 255 white\r\n", {63, 63, 63, 0, 0, 0}, ""},
        {"ff0004\n#0000FC\n\n", {63, 0, 1, 0, 0, 63}, ""},
        {"GIMP Palette\n255 0 red\n", {}, "2: \"255 0 red\" is not a colour"},
        {"GIMP Palette\n256 0 0\n", {}, "2: \"256 0 0\" is not a colour"},
        {"ff00\n", {}, "1: \"ff00\" is not a colour: a line of a palette list is one colour as six hex digits"},
        {"GIMP palette\n", {}, "1: \"GIMP palette\" is not a colour"},
    };
    const ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        folder.write("p.gpl", c.text);
        const auto path = folder.path() / "p.gpl";
        // A case with an error text must throw, and its message must be the path, a colon, then
        // the line number and the reason.
        if (*c.error != 0) {
            const std::string expected = path.string() + ":" + c.error;
            EXPECT_EQ(errorOf([&] { (void)a::readPaletteFile(path); }).substr(0, expected.size()), expected);
            continue;
        }
        const auto dac = a::readPaletteFile(path);
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), dac.begin()));
        // Byte 767 is the blue of position 255, which none of the cases reaches.
        EXPECT_EQ(dac[767], 0) << "positions the file does not reach are black";
    }
    std::string many;
    for (int i = 0; i < 257; ++i) many += "102030\n";
    folder.write("p.hex", many);
    EXPECT_EQ(errorOf([&] { (void)a::readPaletteFile(folder.path() / "p.hex"); }),
              (folder.path() / "p.hex").string() + ":257: a 257th colour: the show's palette holds 256, at positions 0..255");
}

// An image whose picture and font use colours 0..99, each once in the palette, with the rest of
// the palette black (as a starter's is), and a script that cycles 40..60.
Image paletteImage() {
    Image image;
    const auto v = image.view();
    // Colour c gets red c % 64, green c / 64 and blue 40, so all 100 colours differ: colour 70,
    // for one, is (6, 1, 40).
    for (std::size_t c = 0; c < 100; ++c) {
        v.picturePalette()[3 * c] = static_cast<std::uint8_t>(c % 64);
        v.picturePalette()[3 * c + 1] = static_cast<std::uint8_t>(c / 64);
        v.picturePalette()[3 * c + 2] = 40;
    }
    for (std::size_t i = 0; i < 64000; ++i) {
        // Picture pixel i shows colour i / 7 % 100, which gives runs of seven cycling through
        // 0..99, so pixels 0 and 49 show colours 0 and 7. Every fifth font pixel shows 90 plus its
        // row % 10, and the rest show 0.
        v.picture()[i] = static_cast<std::uint8_t>(i / 7 % 100);
        v.fontSheet()[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 90 + i / 320 % 10 : 0);
    }
    // A letter, the cycle byte 0xFA with 40, 60 and 2, a letter, then the drop and restart bytes,
    // in the byte forms the notation tests map {cycle}, {drop} and {restart} to.
    image.script({'A', 0xFA, 40, 60, 2, 'B', 0xFC, 0xE7});
    return image;
}

// An editor's save: the palette cut to the colours used, sorted, as an indexed PNG or as RGB.
void resave(const std::filesystem::path& png, bool rgb) {
    // Collects the distinct colours the pixels use, keyed as red << 16 | green << 8 | blue, so the
    // map sorts them by red, then green, then blue. It numbers them 0..n-1 in that order and
    // rewrites each pixel through the new numbers. Two palette entries with the same colour merge
    // into one.
    const auto old = a::readIndexedPng(png);
    std::map<std::uint32_t, std::uint8_t> colours;
    for (const auto p : old.pixels) {
        colours.emplace(old.rgb[3u * p] << 16 | old.rgb[3u * p + 1] << 8 | old.rgb[3u * p + 2], 0);
    }
    a::IndexedImage out;
    out.width = 320;
    out.height = 200;
    int n = 0;
    for (auto& [colour, index] : colours) {
        index = static_cast<std::uint8_t>(n);
        out.rgb[3u * index] = static_cast<std::uint8_t>(colour >> 16);
        out.rgb[3u * index + 1] = static_cast<std::uint8_t>(colour >> 8);
        out.rgb[3u * index + 2] = static_cast<std::uint8_t>(colour);
        ++n;
    }
    // Only the n colours in use are kept in the palette.
    out.paletteSize = n;
    for (const auto p : old.pixels) {
        out.pixels.push_back(colours.at(static_cast<std::uint32_t>(old.rgb[3u * p] << 16 | old.rgb[3u * p + 1] << 8 | old.rgb[3u * p + 2])));
    }
    if (!rgb) {
        a::writeIndexedPng(png, out);
        return;
    }
    std::vector<std::uint8_t> pixels;
    // For an RGB save, each index expands back into its three colour bytes and the palette is
    // dropped altogether.
    for (const auto p : out.pixels) pixels.insert(pixels.end(), &out.rgb[3u * p], &out.rgb[3u * p] + 3);
    host::writePng(png, pixels.data(), 320, 200);
}

// For the exact original image to come back, packing must take each pixel's position from its
// colour in palette.gpl, not from its index in the PNG.
TEST(AuthoringPalette, AnEditorsReorderedOrRgbSaveKeepsThePositions) {
    const Image original = paletteImage();
    for (const bool rgb : {false, true}) {
        SCOPED_TRACE(rgb ? "RGB" : "palette PNG");
        const ScratchFolder scratch;
        const auto folder = scratch.path() / "src";
        a::unpackImage(original.span(), folder);
        resave(folder / "picture.png", rgb);
        resave(folder / "font.png", rgb);
        const auto saved = a::readIndexedPng(folder / "picture.png");
        ASSERT_EQ(saved.trueColour, rgb);
        if (!rgb) {
            // Checks that sorting really moved the indices, since otherwise the pack below would
            // prove nothing.
            ASSERT_FALSE(std::ranges::equal(saved.pixels, original.span().subspan(field::kPicture, 64000))) << "not reordered";
        }
        EXPECT_TRUE(a::packSources(folder) == original.bytes);
    }
}

TEST(AuthoringPalette, OneColourAtSeveralPositionsGoesToTheFirstOrThePinned) {
    Image original = paletteImage();
    const auto v = original.view();
    // Position 200 holds colour 7's colour too; a few pixels use it.
    std::copy_n(&v.picturePalette()[3 * 7], 3, &v.picturePalette()[3 * 200]);
    // Pixel 0 now uses position 200, while pixel 49 (49 / 7 = 7) keeps colour 7, so two positions
    // holding one colour are both in use.
    v.picture()[0] = 200;
    const ScratchFolder scratch;
    const auto folder = scratch.path() / "src";
    a::unpackImage(original.span(), folder);
    EXPECT_TRUE(a::packSources(folder) == original.bytes) << "a PNG that kept its positions keeps them";

    // Sorting by colour merges positions 7 and 200 into one PNG entry, so the file can no longer
    // tell those two pixels apart.
    resave(folder / "picture.png", false);
    auto packed = a::packSources(folder);
    EXPECT_EQ(packed[field::kPicture], 7) << "merged by the editor: the first position";
    EXPECT_EQ(packed[field::kPicture + 49], 7);

    auto manifest = a::readText(folder / "intro.toml");
    // The ten characters replaced are exactly "[palette]\n", so the pin line goes just below that
    // header.
    manifest.replace(manifest.find("[palette]\n"), 10, "[palette]\npin = [200]\n");
    scratch.write("src/intro.toml", manifest);
    // With 200 pinned, every pixel of the shared colour packs as 200, pixel 0 and pixel 49 alike.
    packed = a::packSources(folder);
    EXPECT_EQ(packed[field::kPicture], 200) << "pinned";
    EXPECT_EQ(packed[field::kPicture + 49], 200) << "every pixel of the colour";

    // The eleven characters replaced are "pin = [200]". Pinning both positions of one colour is
    // refused.
    manifest.replace(manifest.find("pin = [200]"), 11, "pin = [200, 7]");
    scratch.write("src/intro.toml", manifest);
    EXPECT_NE(errorOf([&] { (void)a::packSources(folder); }).find("positions 200 and 7 hold the same colour"), std::string::npos);
}

TEST(AuthoringPalette, AColourThePaletteLacksIsRefusedOrTakesTheNearest) {
    const Image original = paletteImage();
    const ScratchFolder scratch;
    const auto folder = scratch.path() / "src";
    a::unpackImage(original.span(), folder);
    auto picture = a::readIndexedPng(folder / "picture.png");
    // PNG entry 255 becomes (250, 0, 255), with green left at 0 from the black entry. palette.gpl
    // lacks this colour, since paletteImage fills only positions 0..99.
    picture.rgb[3 * 255] = 250;  // an index the palette file holds black at
    picture.rgb[3 * 255 + 2] = 255;
    // Pixel 320 * 3 + 5 lies at x 5, y 3, which the message names as 5,3.
    picture.pixels[320 * 3 + 5] = 255;
    a::writeIndexedPng(folder / "picture.png", picture);
    EXPECT_EQ(errorOf([&] { (void)a::packSources(folder); }),
              (folder / "picture.png").string() + ": pixel 5,3 is #fa00ff, a colour " + (folder / "palette.gpl").string() +
                  " does not hold: add it to the palette, paint the pixel in one of its colours, or take the nearest "
                  "colour with --quantize");
    a::PackOptions options;
    options.quantize = true;
    // With quantize set, the same sources pack: the pixel takes the nearest colour, and the change
    // is reported as a single warning.
    const auto packed = a::packSourcesWithPlaces(folder, options);
    // (62, 0, 63) in DAC terms: nearest is colour 62, (62, 0, 40).
    EXPECT_EQ(packed.image[field::kPicture + 320 * 3 + 5], 62);
    ASSERT_EQ(packed.warnings.size(), 1u);
    EXPECT_NE(packed.warnings[0].find("1 colour not in"), std::string::npos) << packed.warnings[0];
    EXPECT_NE(packed.warnings[0].find("#fa00ff at pixel 5,3 became position 62"), std::string::npos) << packed.warnings[0];
}

}  // namespace
}  // namespace retrace::test::authoring
