/*
 * Checks the two CP437 mappings and the UTF-8 encoder: one mapping for display turns every byte
 * into a printable glyph, the other for editing gives each byte a distinct code point that
 * converts back.
 */
#include "host/common/cp437.hpp"

#include <string>

#include <gtest/gtest.h>

namespace retrace::host {
namespace {

TEST(Cp437, AsShownEveryByteIsAPrintableGlyph) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
                          {0x1B, U'\u2190'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
                          {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
                          {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U' '}};
    for (const auto& c : cases) EXPECT_EQ(cp437Shown(c.byte), c.glyph) << int(c.byte);
    for (int b = 0; b < 256; ++b) {
        const char32_t g = cp437Shown(static_cast<std::uint8_t>(b));
        // Rejects C0 controls, DEL and the C1 range 0x80 to 0x9F for every byte.
        EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << "byte " << b << " is a control character";
    }
}

TEST(Cp437, ForEditingEveryByteHasItsOwnCharacterAndComesBack) {
    EXPECT_EQ(cp437ToUnicode(0x00), 0x2400u);
    // Where the display mapping shows both 0x00 and 0xFF as spaces, editing gives them distinct
    // characters so the round trip below can tell them apart.
    EXPECT_EQ(cp437ToUnicode(0xFF), 0x00A0u);
    for (int b = 0; b < 256; ++b) {
        const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
    EXPECT_FALSE(unicodeToCp437(0x1F600).has_value());
}

TEST(Utf8, OneToFourBytes) {
    std::string out;
    for (const std::uint32_t cp : {0x41u, 0xE9u, 0x2554u, 0x1F600u}) appendUtf8(out, cp);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace retrace::host
