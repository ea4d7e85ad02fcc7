/*
 * Makes a zeroed image buffer and writes the start values through a ContentImage view of it. The
 * view lives only inside the function, and the returned vector owns the bytes.
 */
#include "player/content/blank_image.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "player/content/content_image.hpp"

namespace retrace::player::content {

std::vector<std::uint8_t> makeBlankImage() {
    std::vector<std::uint8_t> bytes(kImageSize, 0);
    // The view is const, but its setters still write through the span.
    const ContentImage image(std::span<std::uint8_t, kImageSize>(bytes.data(), kImageSize));
    image.setScriptPos(0xFFFF);
    image.setWord(field::kReservedFFFF, 0xFFFF);
    image.setWord(field::kReservedFFFE, 0xFFFE);
    image.setFadeOutSteps(64);
    image.setFadeInSteps(64);
    image.setByte(field::kReserved03, 0x03);
    image.setSplitLine(400);
    std::fill_n(bytes.begin() + field::kReserved0C, 312, std::uint8_t{0x0C});
    std::ranges::copy(std::string_view("CUT"), bytes.begin() + field::kMarker);
    const auto exitText = image.exitFeedText();
    std::ranges::fill(exitText, std::uint8_t{'$'});
    // The text becomes 0Ah, 0Dh and then 48 '$' bytes.
    exitText[0] = 0x0A;
    exitText[1] = 0x0D;
    for (std::size_t i = 0; i < kTileOrderSize; ++i) {
        // For i below 160 the code equals i: i = 37 gives 2 << 4 | 5 = 25h = 37. Both tile orders
        // therefore start as the identity order.
        const auto code = static_cast<std::uint8_t>((i / 16) << 4 | (i % 16));
        image.tileOrderIn()[i] = code;
        image.tileOrderOut()[i] = code;
    }
    image.setByte(field::kStartEffect, 1);
    image.setByte(field::kIntroEffect, 1);
    image.setByte(field::kOutroEffect, 1);
    image.setWord(field::kIntroSlideSpeed, 4);
    image.setWord(field::kOutroSlideSpeed, 4);
    image.setCycleTop(kNoCycle);
    image.setWord(field::kGlyphHeight, 16);
    image.setWord(field::kGlyphWidth, 16);
    image.setScrollSpeed(2);
    // 320 * 180 = 57,600.
    image.setWord(field::kBandScreenOffset, 320 * 180);
    image.scrollScript()[0] = ' ';
    image.scrollScript()[1] = 0xE7;
    return bytes;
}

}  // namespace retrace::player::content
