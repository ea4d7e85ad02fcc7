/*
 * Runs the effect the content image names for each stage of a show: a fade to black at the start,
 * then an intro that either loads the picture's palette and copies the picture at once, fades it
 * in, tiles it in or slides it in, and an outro that fades, tiles or slides the screen away. Bytes
 * with no matching case leave the screen as it is.
 */
#include "player/transitions/selection.hpp"

#include "player/display/display.hpp"
#include "player/palette/fades.hpp"
#include "player/transitions/slides.hpp"
#include "player/transitions/tiles.hpp"

namespace retrace::player::transitions {

void runStartEffect(Show& show) {
    if (show.image.startEffect() == effect::kFade) palette::fadeToBlack(show, palette::FadeUse::Start);
}

void runIntroEffect(Show& show) {
    switch (show.image.introEffect()) {
        case effect::kInstant:
            display::loadPicturePalette(show);
            display::copyPicture(show);
            break;
        case effect::kFade: palette::fadeInPicture(show); break;
        case effect::kTiles: tilesIn(show); break;
        case effect::kSlide: slideIn(show); break;
        default: break;
    }
}

void runOutroEffect(Show& show) {
    switch (show.image.outroEffect()) {
        case effect::kFade: palette::fadeToBlack(show, palette::FadeUse::Outro); break;
        case effect::kTiles: tilesOut(show); break;
        case effect::kSlide: slideOut(show); break;
        default: break;
    }
}

}  // namespace retrace::player::transitions
