#include "player/transitions/slides.hpp"

#include "player/display/display.hpp"

namespace retrace::player::transitions {
namespace {
constexpr std::uint16_t kScreenLines = 400;
constexpr std::uint16_t kOutroEnd = 401;
}  // namespace

void slideIn(Show& show) {
    const auto& image = show.image;
    std::uint16_t speed = image.introSlideSpeed();
    if (speed == 0) speed = kScreenLines;
    display::loadPicturePalette(show);
    display::waitRetrace(show);
    display::setBlankStart(show);
    display::showPicture(show);
    image.setSplitLine(kScreenLines);
    for (;;) {
        // The line is written before the zero test, so the final value 0 also reaches the display.
        display::setSplitLine(show, image.splitLine());
        if (image.splitLine() == 0) break;
        const std::uint16_t line = image.splitLine();
        // Clamping instead of subtracting keeps the unsigned line from wrapping: speed 150 gives
        // 400, 250, 100, then 0.
        image.setSplitLine(line > speed ? static_cast<std::uint16_t>(line - speed) : 0);
    }
}

void slideOut(Show& show) {
    const auto& image = show.image;
    std::uint16_t speed = image.outroSlideSpeed();
    // A zero speed becomes 402, so the first step already passes 401 and the loop writes a single
    // line.
    if (speed == 0) speed = kOutroEnd + 1;
    display::waitRetrace(show);
    display::setBlankStart(show);
    image.setSplitLine(0);
    do {
        image.setSplitLine(static_cast<std::uint16_t>(image.splitLine() + speed));
        display::setSplitLine(show, image.splitLine());
    } while (image.splitLine() <= kOutroEnd);
}

}  // namespace retrace::player::transitions
