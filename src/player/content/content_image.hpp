// The content image: one intro's content fields and the player's working regions, laid end
// to end in three areas. The player reads and writes every field in place; nothing is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace retrace::player::content {

// The three areas add up to this size, 64,000 + 30,321 + 64,776, which the asserts check.
inline constexpr std::size_t kImageSize = 159'097;

// Area 1: the font sheet. Area 2: settings, texts, tables and working regions.
// Area 3: the picture's palette and the picture.
inline constexpr std::size_t kArea1 = 0;
// Area 2 starts right after the 64,000-byte font sheet.
inline constexpr std::size_t kArea2 = 64'000;
// 30,321 is 7671h, the offset of kArea2End, so area 3 starts where the last area 2 field ends.
inline constexpr std::size_t kArea3 = kArea2 + 30'321;
// Area 3 holds 8 reserved bytes, a 768-byte palette and a 64,000-byte picture.
static_assert(kArea3 + 64'776 == kImageSize);

// Byte offsets of the fields from the start of the image.
namespace field {
inline constexpr std::size_t kFontSheet = kArea1;
// The area 2 offsets are in hex and the fields lie back to back, each starting where the one
// before ends. Changing a size therefore moves every later field.
inline constexpr std::size_t kReservedHead = kArea2 + 0x0000;    // 4 bytes, zero
inline constexpr std::size_t kBanner = kArea2 + 0x0004;          // 32 bytes
inline constexpr std::size_t kScriptPos = kArea2 + 0x0024;       // word, start FFFFh
inline constexpr std::size_t kReservedFFFF = kArea2 + 0x0026;    // word, FFFFh
inline constexpr std::size_t kPixelCount = kArea2 + 0x0028;      // byte
// 18,500 bytes is 4844h, so 29h + 4844h = 486Dh, the offset of the next field.
inline constexpr std::size_t kBandBuffer = kArea2 + 0x0029;      // 18,500 bytes
inline constexpr std::size_t kReservedFFFE = kArea2 + 0x486D;    // word, FFFEh
// Each 768-byte palette spans 300h bytes, giving 486Fh, then 4B6Fh, then 4E6Fh.
inline constexpr std::size_t kFadePalette = kArea2 + 0x486F;     // 768 bytes
inline constexpr std::size_t kFadeTarget = kArea2 + 0x4B6F;      // 768 bytes
inline constexpr std::size_t kFadeOutSteps = kArea2 + 0x4E6F;    // byte, start 64
inline constexpr std::size_t kFadeInSteps = kArea2 + 0x4E70;     // byte, start 64
inline constexpr std::size_t kReserved03 = kArea2 + 0x4E71;      // byte, 03h
inline constexpr std::size_t kWorkingPalette = kArea2 + 0x4E72;  // 768 bytes
inline constexpr std::size_t kTileIndex = kArea2 + 0x5172;       // word
inline constexpr std::size_t kTileMode = kArea2 + 0x5174;        // byte
// The 20 words span 28h bytes and end at kCopyWork, 519Dh.
inline constexpr std::size_t kCountdown = kArea2 + 0x5175;       // 20 words
inline constexpr std::size_t kCopyWork = kArea2 + 0x519D;        // 5 words
inline constexpr std::size_t kSplitLine = kArea2 + 0x51A7;       // word
// 312 bytes is 138h, and 51A9h + 138h = 52E1h.
inline constexpr std::size_t kReserved0C = kArea2 + 0x51A9;      // 312 bytes of 0Ch
inline constexpr std::size_t kMarker = kArea2 + 0x52E1;          // "CUT"
// 50 bytes is 32h, ending at 5316h, and each tile order that follows spans A0h bytes.
inline constexpr std::size_t kExitFeedText = kArea2 + 0x52E4;    // 50 bytes
inline constexpr std::size_t kTileOrderIn = kArea2 + 0x5316;     // 160 bytes
inline constexpr std::size_t kTileOrderOut = kArea2 + 0x53B6;    // 160 bytes
inline constexpr std::size_t kStartEffect = kArea2 + 0x5456;
inline constexpr std::size_t kIntroEffect = kArea2 + 0x5457;
inline constexpr std::size_t kOutroEffect = kArea2 + 0x5458;
inline constexpr std::size_t kIntroSlideSpeed = kArea2 + 0x5459;  // word
inline constexpr std::size_t kOutroSlideSpeed = kArea2 + 0x545B;  // word
// kNoCycle equals this start value.
inline constexpr std::size_t kCycleTop = kArea2 + 0x545D;         // word, start FFFFh
// The five arrays from here lie 28h bytes apart, with slot s at offset 2 * s. The last one ends at
// 5527h.
inline constexpr std::size_t kFirstColour = kArea2 + 0x545F;      // 20 words
inline constexpr std::size_t kStartByte = kArea2 + 0x5487;        // 20 words
inline constexpr std::size_t kEndByte = kArea2 + 0x54AF;          // 20 words
inline constexpr std::size_t kByteCount = kArea2 + 0x54D7;        // 20 words
inline constexpr std::size_t kDelay = kArea2 + 0x54FF;            // 20 words
inline constexpr std::size_t kGlyphHeight = kArea2 + 0x5527;      // word
inline constexpr std::size_t kGlyphWidth = kArea2 + 0x5529;       // word
// One word per character code: 256 words, or 200h bytes, from 552Bh to 572Bh.
inline constexpr std::size_t kGlyphOffsets = kArea2 + 0x552B;     // 256 words
inline constexpr std::size_t kBandScreenOffset = kArea2 + 0x572B;  // word
inline constexpr std::size_t kScrollSpeed = kArea2 + 0x572D;      // word
// 4000 bytes is FA0h, so 572Fh + FA0h = 66CFh. The end screen ends at 7671h in the same way.
inline constexpr std::size_t kScrollScript = kArea2 + 0x572F;     // 4000 bytes
inline constexpr std::size_t kEndScreenLength = kArea2 + 0x66CF;  // word
inline constexpr std::size_t kEndScreen = kArea2 + 0x66D1;        // 4000 bytes
inline constexpr std::size_t kArea2End = kArea2 + 0x7671;
inline constexpr std::size_t kReservedArea3 = kArea3 + 0x0000;    // 8 bytes, zero
inline constexpr std::size_t kPicturePalette = kArea3 + 0x0008;   // 768 bytes
inline constexpr std::size_t kPicture = kArea3 + 0x0308;          // 64,000 bytes
// These two checks keep the offsets and sizes above in step with the area sizes.
static_assert(kArea2End == kArea3);
static_assert(kPicture + 64'000 == kImageSize);
}  // namespace field

// These are the extents region<N> takes, and each must match its field's spacing above.
inline constexpr std::size_t kFontSheetSize = 64'000;
inline constexpr std::size_t kBandBufferSize = 18'500;
inline constexpr std::size_t kPaletteSize = 768;
inline constexpr std::size_t kPictureSize = 64'000;
inline constexpr std::size_t kScriptSize = 4'000;
inline constexpr std::size_t kEndScreenSize = 4'000;
inline constexpr std::size_t kExitFeedTextSize = 50;
inline constexpr std::size_t kTileOrderSize = 160;
inline constexpr std::size_t kBannerSize = 32;
inline constexpr std::size_t kCycleSlots = 20;
inline constexpr std::uint16_t kNoCycle = 0xFFFF;

// Named access to the fields of an image held in memory. Words are little-endian.
// The view does not own the bytes: the image lies in the program's memory.
class ContentImage {
public:
    // The view holds only the span, so copying it is cheap, but it must not outlive the bytes.
    explicit ContentImage(std::span<std::uint8_t, kImageSize> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::span<std::uint8_t, kImageSize> bytes() const { return bytes_; }
    [[nodiscard]] std::uint8_t byte(std::size_t offset) const { return bytes_[offset]; }
    // The setters are const because they write through the span, not into the view.
    void setByte(std::size_t offset, std::uint8_t v) const { bytes_[offset] = v; }
    [[nodiscard]] std::uint16_t word(std::size_t offset) const {
        // Low byte first: bytes 34h, 12h read as 1234h. offset + 1 must lie inside the image.
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    void setWord(std::size_t offset, std::uint16_t v) const {
        bytes_[offset] = static_cast<std::uint8_t>(v);
        bytes_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    template <std::size_t N>
    [[nodiscard]] std::span<std::uint8_t, N> region(std::size_t offset) const {
        // subspan followed by first<N> gives a fixed-extent span, so offset + N must not pass
        // kImageSize.
        return bytes_.subspan(offset).template first<N>();
    }

    // Content fields.
    [[nodiscard]] std::span<std::uint8_t, kFontSheetSize> fontSheet() const { return region<kFontSheetSize>(field::kFontSheet); }
    [[nodiscard]] std::span<std::uint8_t, kPaletteSize> picturePalette() const { return region<kPaletteSize>(field::kPicturePalette); }
    [[nodiscard]] std::span<std::uint8_t, kPictureSize> picture() const { return region<kPictureSize>(field::kPicture); }
    [[nodiscard]] std::span<std::uint8_t, kScriptSize> scrollScript() const { return region<kScriptSize>(field::kScrollScript); }
    [[nodiscard]] std::span<std::uint8_t, kEndScreenSize> endScreen() const { return region<kEndScreenSize>(field::kEndScreen); }
    [[nodiscard]] std::span<std::uint8_t, kExitFeedTextSize> exitFeedText() const { return region<kExitFeedTextSize>(field::kExitFeedText); }
    [[nodiscard]] std::span<std::uint8_t, kTileOrderSize> tileOrderIn() const { return region<kTileOrderSize>(field::kTileOrderIn); }
    [[nodiscard]] std::span<std::uint8_t, kTileOrderSize> tileOrderOut() const { return region<kTileOrderSize>(field::kTileOrderOut); }
    [[nodiscard]] std::span<std::uint8_t, kBannerSize> banner() const { return region<kBannerSize>(field::kBanner); }
    [[nodiscard]] std::uint8_t startEffect() const { return byte(field::kStartEffect); }
    [[nodiscard]] std::uint8_t introEffect() const { return byte(field::kIntroEffect); }
    [[nodiscard]] std::uint8_t outroEffect() const { return byte(field::kOutroEffect); }
    [[nodiscard]] std::uint16_t introSlideSpeed() const { return word(field::kIntroSlideSpeed); }
    [[nodiscard]] std::uint16_t outroSlideSpeed() const { return word(field::kOutroSlideSpeed); }
    [[nodiscard]] std::uint16_t glyphHeight() const { return word(field::kGlyphHeight); }
    [[nodiscard]] std::uint16_t glyphWidth() const { return word(field::kGlyphWidth); }
    // Code 255 reads the last word, at kGlyphOffsets + 1FEh.
    [[nodiscard]] std::uint16_t glyphOffset(std::uint8_t code) const { return word(field::kGlyphOffsets + 2u * code); }
    [[nodiscard]] std::uint16_t bandScreenOffset() const { return word(field::kBandScreenOffset); }
    [[nodiscard]] std::uint16_t endScreenLength() const { return word(field::kEndScreenLength); }

    // Working regions.
    [[nodiscard]] std::uint16_t scriptPos() const { return word(field::kScriptPos); }
    void setScriptPos(std::uint16_t v) const { setWord(field::kScriptPos, v); }
    [[nodiscard]] std::uint16_t scrollSpeed() const { return word(field::kScrollSpeed); }
    void setScrollSpeed(std::uint16_t v) const { setWord(field::kScrollSpeed, v); }
    [[nodiscard]] std::uint8_t pixelCount() const { return byte(field::kPixelCount); }
    void setPixelCount(std::uint8_t v) const { setByte(field::kPixelCount, v); }
    [[nodiscard]] std::span<std::uint8_t, kBandBufferSize> bandBuffer() const { return region<kBandBufferSize>(field::kBandBuffer); }
    [[nodiscard]] std::span<std::uint8_t, kPaletteSize> fadePalette() const { return region<kPaletteSize>(field::kFadePalette); }
    [[nodiscard]] std::span<std::uint8_t, kPaletteSize> fadeTarget() const { return region<kPaletteSize>(field::kFadeTarget); }
    [[nodiscard]] std::span<std::uint8_t, kPaletteSize> workingPalette() const { return region<kPaletteSize>(field::kWorkingPalette); }
    [[nodiscard]] std::uint8_t fadeOutSteps() const { return byte(field::kFadeOutSteps); }
    void setFadeOutSteps(std::uint8_t v) const { setByte(field::kFadeOutSteps, v); }
    [[nodiscard]] std::uint8_t fadeInSteps() const { return byte(field::kFadeInSteps); }
    void setFadeInSteps(std::uint8_t v) const { setByte(field::kFadeInSteps, v); }
    [[nodiscard]] std::uint16_t tileIndex() const { return word(field::kTileIndex); }
    void setTileIndex(std::uint16_t v) const { setWord(field::kTileIndex, v); }
    [[nodiscard]] std::uint8_t tileMode() const { return byte(field::kTileMode); }
    void setTileMode(std::uint8_t v) const { setByte(field::kTileMode, v); }
    [[nodiscard]] std::uint16_t splitLine() const { return word(field::kSplitLine); }
    void setSplitLine(std::uint16_t v) const { setWord(field::kSplitLine, v); }
    [[nodiscard]] std::uint16_t cycleTop() const { return word(field::kCycleTop); }
    void setCycleTop(std::uint16_t v) const { setWord(field::kCycleTop, v); }

    // The cycle table: six parallel arrays of 20 words.
    [[nodiscard]] std::uint16_t cycleField(std::size_t array, std::size_t slot) const { return word(array + 2 * slot); }
    void setCycleField(std::size_t array, std::size_t slot, std::uint16_t v) const { setWord(array + 2 * slot, v); }

    // The five palette-copy work words.
    [[nodiscard]] std::uint16_t copyWork(std::size_t i) const { return word(field::kCopyWork + 2 * i); }
    // i runs from 0 to 4, and word i lies at 519Dh + 2i from the start of area 2.
    void setCopyWork(std::size_t i, std::uint16_t v) const { setWord(field::kCopyWork + 2 * i, v); }

private:
    std::span<std::uint8_t, kImageSize> bytes_;
};

}  // namespace retrace::player::content
