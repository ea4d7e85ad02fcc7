/*
 * Names every stretch of a content image by listing where each field starts, deriving each size
 * from the next start, with the last running to kImageSize. A static_assert checks at compile time
 * that the list tiles the image exactly. Lookups by name and by byte offset are linear scans over
 * that one table, and regionAt relies on the regions ascending from offset 0.
 */
#include "host/authoring/regions.hpp"

#include <array>

#include "player/content/content_image.hpp"

namespace retrace::host::authoring {
namespace {

namespace f = player::content::field;

// One entry of the start list. Only the offset is given here; makeRegions takes the size from the
// following entry.
struct Start {
    std::string_view name;
    std::size_t offset;
};

// Each region runs from its offset to the next one's.
constexpr std::array kStarts{
    Start{"fontSheet", f::kFontSheet},
    Start{"reservedHead", f::kReservedHead},
    Start{"banner", f::kBanner},
    Start{"scriptPos", f::kScriptPos},
    Start{"reservedFFFF", f::kReservedFFFF},
    Start{"pixelCount", f::kPixelCount},
    Start{"bandBuffer", f::kBandBuffer},
    Start{"reservedFFFE", f::kReservedFFFE},
    Start{"fadePalette", f::kFadePalette},
    Start{"fadeTarget", f::kFadeTarget},
    Start{"fadeOutSteps", f::kFadeOutSteps},
    Start{"fadeInSteps", f::kFadeInSteps},
    Start{"reserved03", f::kReserved03},
    Start{"workingPalette", f::kWorkingPalette},
    Start{"tileIndex", f::kTileIndex},
    Start{"tileMode", f::kTileMode},
    Start{"countdown", f::kCountdown},
    Start{"copyWork", f::kCopyWork},
    Start{"splitLine", f::kSplitLine},
    Start{"reserved0C", f::kReserved0C},
    Start{"marker", f::kMarker},
    Start{"exitFeedText", f::kExitFeedText},
    Start{"tileOrderIn", f::kTileOrderIn},
    Start{"tileOrderOut", f::kTileOrderOut},
    Start{"startEffect", f::kStartEffect},
    Start{"introEffect", f::kIntroEffect},
    Start{"outroEffect", f::kOutroEffect},
    Start{"introSlideSpeed", f::kIntroSlideSpeed},
    Start{"outroSlideSpeed", f::kOutroSlideSpeed},
    Start{"cycleTop", f::kCycleTop},
    Start{"firstColour", f::kFirstColour},
    Start{"startByte", f::kStartByte},
    Start{"endByte", f::kEndByte},
    Start{"byteCount", f::kByteCount},
    Start{"delay", f::kDelay},
    Start{"glyphHeight", f::kGlyphHeight},
    Start{"glyphWidth", f::kGlyphWidth},
    Start{"glyphOffsets", f::kGlyphOffsets},
    Start{"bandScreenOffset", f::kBandScreenOffset},
    Start{"scrollSpeed", f::kScrollSpeed},
    Start{"scrollScript", f::kScrollScript},
    Start{"endScreenLength", f::kEndScreenLength},
    Start{"endScreen", f::kEndScreen},
    Start{"reservedArea3", f::kReservedArea3},
    Start{"picturePalette", f::kPicturePalette},
    Start{"picture", f::kPicture},
};

constexpr std::array<Region, kStarts.size()> makeRegions() {
    std::array<Region, kStarts.size()> regions{};
    for (std::size_t i = 0; i < kStarts.size(); ++i) {
        // The last start has no successor, so its region ends at kImageSize; e.g. a start at 10
        // followed by one at 16 gives a region of size 6.
        const std::size_t end = i + 1 < kStarts.size() ? kStarts[i + 1].offset : player::content::kImageSize;
        regions[i] = Region{kStarts[i].name, kStarts[i].offset, end - kStarts[i].offset};
    }
    return regions;
}

constexpr auto kRegions = makeRegions();

constexpr bool contiguous() {
    std::size_t at = 0;
    for (const auto& r : kRegions) {
        // A start that is not where the previous region ended means a gap or a wrong order, and a
        // zero size means two fields share one offset. Either one fails the static_assert below.
        if (r.offset != at || r.size == 0) return false;
        at += r.size;
    }
    return at == player::content::kImageSize;
}
static_assert(contiguous());

}  // namespace

std::span<const Region> imageRegions() { return kRegions; }

std::optional<Region> regionByName(std::string_view name) {
    for (const auto& r : kRegions) {
        if (r.name == name) return r;
    }
    return std::nullopt;
}

const Region& regionAt(std::size_t offset) {
    for (const auto& r : kRegions) {
        // Because the regions ascend contiguously from 0, the first one whose end lies past the
        // offset is the one that holds it.
        if (offset < r.offset + r.size) return r;
    }
    // Reached only for an offset at or past kImageSize, which then maps to the last region instead
    // of failing.
    return kRegions.back();
}

}  // namespace retrace::host::authoring
