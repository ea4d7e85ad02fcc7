// unpack then pack gives back every byte of the image, whatever the image holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/builtin/builtin_intro.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

struct Fixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    out.push_back({"blank", Image().bytes});
    const auto builtin = host::builtinIntro();
    out.push_back({"built-in intro", {builtin.begin(), builtin.end()}});
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        out.push_back({"random bytes " + std::to_string(seed), randomBytes(kImageSize, seed)});
    }
    {
        // A usual image with random bytes only where the player keeps its state.
        Image image;
        const auto noise = randomBytes(kImageSize, 99);
        for (const auto& [offset, size] : {std::pair{field::kBandBuffer, std::size_t{18'500}},
                                           std::pair{field::kWorkingPalette, std::size_t{768}},
                                           std::pair{field::kCountdown, std::size_t{50}}}) {
            std::copy_n(noise.begin() + static_cast<std::ptrdiff_t>(offset), size,
                        image.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        out.push_back({"working regions", image.bytes});
    }
    {
        // Every byte value in the script, a command whose parameters lie past the end, text
        // that needs escapes, and bytes after the first restart.
        Image image;
        auto script = image.view().scrollScript();
        for (std::size_t i = 0; i < 256; ++i) script[i] = static_cast<std::uint8_t>(i);
        const std::uint8_t pauses[] = {'A', 0xF3, 0xF3, ' ', ' ', 0xF2, 0xF2, 'B', 0xF3, ' ', 0xF2, 'C', 0xF3, 0xF3, ' ',
                                       0xF2, 0xF2, 0xF2, 0xF3, 'D', 0xF3, 0xF3, 0xF2, 0xF2, 0xF3, 0xF3, ' ', 0xF2};
        std::ranges::copy(pauses, script.begin() + 260);
        const std::string text = "{{}} {tag} a  b   c {# no} \\ \" trailing ";
        std::ranges::copy(text, script.begin() + 300);
        std::fill_n(script.begin() + 400, 30, std::uint8_t{' '});
        std::fill_n(script.begin() + 500, 3000, std::uint8_t{0xF2});
        script[3997] = 0xFA;
        script[3998] = 0x20;
        script[3999] = 0x00;
        out.push_back({"script edges", image.bytes});
    }
    {
        // Content the tools write in a form of their own, with values outside the usual ones.
        Image image;
        const auto v = image.view();
        v.picturePalette()[7] = 64;
        v.picturePalette()[8] = 255;
        std::ranges::copy(std::string_view("\x01\xff\t{x}"), v.banner().begin());
        std::ranges::fill(v.exitFeedText(), std::uint8_t{'\n'});
        v.setWord(field::kEndScreenLength, 4001);
        const auto cells = randomBytes(4000, 7);
        std::ranges::copy(cells, v.endScreen().begin());
        v.endScreen()[0] = '{';
        for (std::size_t c = 0; c < 256; ++c) v.setWord(field::kGlyphOffsets + 2 * c, static_cast<std::uint16_t>(c * 40));
        v.setWord(field::kGlyphOffsets + 2 * 'a', 7);
        v.setWord(field::kBandScreenOffset, 12345);
        v.setByte(field::kIntroEffect, 9);
        v.tileOrderOut()[5] = 0xEE;
        out.push_back({"odd content", image.bytes});
    }
    {
        // A font laid out as a grid with lower case folded onto the capitals.
        Image image;
        const auto v = image.view();
        v.setWord(field::kGlyphWidth, 24);
        v.setWord(field::kGlyphHeight, 20);
        for (int c = 0; c < 256; ++c) {
            int code = c >= 'a' && c <= 'z' ? c - 32 : c;
            const int k = code - 33;
            const auto offset = k >= 0 && k < 39 ? static_cast<std::uint16_t>(640 + (k / 13) * 22 * 320 + 4 + (k % 13) * 24) : 0;
            v.setWord(field::kGlyphOffsets + 2 * static_cast<std::size_t>(c), offset);
        }
        out.push_back({"font grid", image.bytes});
    }
    return out;
}

TEST(AuthoringRoundTrip, UnpackThenPackGivesEveryByteBack) {
    for (const auto& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        ASSERT_EQ(fixture.bytes.size(), kImageSize);
        const ScratchFolder folder;
        a::unpackImage(std::span<const std::uint8_t, kImageSize>(fixture.bytes.data(), kImageSize), folder.path());
        const auto packed = a::packSources(folder.path());
        ASSERT_EQ(packed.size(), kImageSize);
        const auto diff = std::ranges::mismatch(packed, fixture.bytes);
        EXPECT_TRUE(diff.in1 == packed.end()) << "first difference at byte " << (diff.in1 - packed.begin());
    }
}

TEST(AuthoringRoundTrip, ScriptsAndScreensFromAFewBytes) {
    // Scripts and end screens drawn from small alphabets, so that commands, runs, spaces, line
    // breaks and braces meet each other in every order.
    constexpr std::uint8_t kAlphabet[] = {' ', ' ', 'A', '{', '}', '#', 0x00, 0x0A, 0x0D, 0xE7, 0xF2, 0xF3,
                                          0xFA, 0xFB, 0xFC, 0xFD, 0xFF, 0x7F, '\\', '"'};
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Image image;
        const auto v = image.view();
        const auto noise = randomBytes(8000, seed);
        const std::size_t length = seed % 3 == 0 ? 4000 : noise[0] * 15u;
        for (std::size_t i = 0; i < length; ++i) v.scrollScript()[i] = kAlphabet[noise[i] % std::size(kAlphabet)];
        for (std::size_t i = 0; i < 4000; i += 2) {
            v.endScreen()[i] = kAlphabet[noise[4000 + i] % std::size(kAlphabet)];
            v.endScreen()[i + 1] = noise[4001 + i] % 4 == 0 ? noise[4001 + i] : 0x07;
        }
        v.setWord(field::kEndScreenLength, static_cast<std::uint16_t>(noise[7] * 16));
        const ScratchFolder folder;
        a::unpackImage(image.span(), folder.path());
        const auto packed = a::packSources(folder.path());
        const auto diff = std::ranges::mismatch(packed, image.bytes);
        EXPECT_TRUE(diff.in1 == packed.end()) << "first difference at byte " << (diff.in1 - packed.begin());
    }
}

TEST(AuthoringRoundTrip, UsualImagesNeedNoPatches) {
    // Only what differs from the usual start values goes into patches: the built-in intro and
    // a blank image are described by settings and files alone.
    for (const auto& fixture : fixtures()) {
        if (fixture.name != "blank" && fixture.name != "built-in intro" && fixture.name != "font grid") continue;
        SCOPED_TRACE(fixture.name);
        const ScratchFolder folder;
        a::unpackImage(std::span<const std::uint8_t, kImageSize>(fixture.bytes.data(), kImageSize), folder.path());
        std::ifstream in(folder.path() / "intro.toml");
        const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(manifest.find("[[patch]]"), std::string::npos) << manifest;
        if (fixture.name != "blank") {
            EXPECT_NE(manifest.find("first = "), std::string::npos) << "offsets as a grid";
        }
    }
}

}  // namespace
}  // namespace retrace::test::authoring
