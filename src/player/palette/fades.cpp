/*
 * Fades work on the fadePalette area of the content image, which the BIOS block calls fill from
 * the DAC or load into it. Each step moves every component by one unit, loads the whole block and
 * waits one retrace. The number of steps comes from the image's fadeOutSteps and fadeInSteps
 * counters. A counter is decremented after each step and the loop stops at zero, so a count of 0
 * on entry wraps to 255 and gives 256 steps.
 */
#include "player/palette/fades.hpp"

#include <algorithm>

#include "player/display/display.hpp"

namespace retrace::player::palette {
namespace {

void loadFadePalette(Show& show) {
    display::loadDacBlock(show, 0, 256, imageAddress(content::field::kFadePalette));
}

}  // namespace

void fadeToBlack(Show& show, FadeUse use) {
    const auto& image = show.image;
    // Starting from what the DAC holds lets the fade begin from any palette currently shown.
    display::readDacBlock(show, 0, 256, imageAddress(content::field::kFadePalette));
    if (use == FadeUse::Outro) {
        // 64 steps of one unit bring any 6-bit component to 0. The Start use keeps the counts
        // already stored in the image.
        image.setFadeOutSteps(64);
        image.setFadeInSteps(64);
    }
    const auto fade = image.fadePalette();
    do {
        for (auto& v : fade) {
            if (v != 0) --v;
        }
        loadFadePalette(show);
        display::waitRetrace(show);  // the pace of one step: one display frame
        image.setFadeOutSteps(static_cast<std::uint8_t>(image.fadeOutSteps() - 1));
    } while (image.fadeOutSteps() != 0);
}

void fadeInPicture(Show& show) {
    const auto& image = show.image;
    const auto fade = image.fadePalette();
    const auto target = image.fadeTarget();
    // The black palette is loaded before the picture is copied, so the picture arrives unseen and
    // only then brightens.
    std::ranges::fill(fade, std::uint8_t{0});
    // The DAC keeps 6 bits of each value, so the fade climbs to what the DAC would show.
    std::ranges::transform(image.picturePalette(), target.begin(), [](std::uint8_t v) {
        return static_cast<std::uint8_t>(v & 63);
    });
    loadFadePalette(show);
    display::copyPicture(show);
    do {
        for (std::size_t i = 0; i < fade.size(); ++i) {
            // Each component stops at its target. With fewer steps than the largest target, the
            // brighter components end short of it.
            if (fade[i] != target[i]) ++fade[i];
        }
        loadFadePalette(show);
        display::waitRetrace(show);
        image.setFadeInSteps(static_cast<std::uint8_t>(image.fadeInSteps() - 1));
    } while (image.fadeInSteps() != 0);
}

}  // namespace retrace::player::palette
