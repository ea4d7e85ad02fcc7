#include "player/frame/main_sequence.hpp"

#include <algorithm>

#include "player/display/display.hpp"
#include "player/frame/key_filter.hpp"
#include "player/palette/cycles.hpp"
#include "player/scroller/band.hpp"
#include "player/transitions/selection.hpp"

namespace retrace::player::frame {
namespace {

bool keystrokeWaiting(Show& show) {
    machine::Regs r;
    r.ax = 0x0100;
    show.pc.interrupt(0x16, r);
    return !r.zf;
}

void readKeystroke(Show& show) {
    machine::Regs r;
    r.ax = 0x0000;
    show.pc.interrupt(0x16, r);
}

void copyEndScreen(Show& show) {
    // endScreenLength counts bytes; the field holds 4000, so a larger value copies them all.
    const std::size_t length = std::min<std::size_t>(show.image.endScreenLength(), content::kEndScreenSize);
    auto* text = show.pc.memory({0xB800, 0}, content::kEndScreenSize);
    std::copy_n(show.image.endScreen().begin(), length, text);
}

void printExitText(Show& show) {
    // DOS prints up to the first "$". Text without one in its 50 bytes is printed whole from a
    // terminated copy, so the print never runs on into the fields behind it.
    const auto text = show.image.exitFeedText();
    FarPtr address = imageAddress(content::field::kExitFeedText);
    if (std::ranges::find(text, '$') == text.end()) {
        auto* copy = show.pc.memory(kExitTextCopy, text.size() + 1);
        std::ranges::copy(text, copy);
        copy[text.size()] = '$';
        address = kExitTextCopy;
    }
    machine::Regs r;
    r.ax = 0x0900;
    r.ds = address.segment;
    r.dx = address.offset;
    show.pc.interrupt(0x21, r);
}

[[noreturn]] void exitToDos(Show& show, std::uint8_t code) {
    machine::Regs r;
    r.ax = static_cast<std::uint16_t>(0x4C00 | code);
    show.pc.interrupt(0x21, r);
    machine::leaveProgram(code);  // not reached: DOS ends the program
}

}  // namespace

void runShow(Show& show) {
    auto& image = show.image;
    transitions::runStartEffect(show);
    display::setVideoMode(show, display::kModeGraphics);
    installKeyFilter(show);
    std::ranges::copy(image.picturePalette(), image.workingPalette().begin());
    transitions::runIntroEffect(show);
    std::ranges::fill(image.bandBuffer(), std::uint8_t{0});
    image.setPixelCount(static_cast<std::uint8_t>(image.glyphWidth()));

    do {
        scroller::scrollStep(show);
        palette::cycleStep(show);
        scroller::renderFrame(show);
    } while (!keystrokeWaiting(show));

    readKeystroke(show);
    removeKeyFilter(show);
    transitions::runOutroEffect(show);
    display::setVideoMode(show, display::kModeText);
    copyEndScreen(show);
    printExitText(show);
    exitToDos(show, 0);
}

}  // namespace retrace::player::frame
