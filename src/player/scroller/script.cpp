/*
 * Reads the scroll script one byte at a time through scriptPos in the image, which holds the
 * position of the byte last read and is advanced before each read. nextCharacter carries out
 * restart, speed, cycle and palette-copy commands, reading their operand bytes the same way. It
 * stops at the first other byte and returns it. kCommandBudget bounds a script that holds only
 * commands.
 */
#include "player/scroller/script.hpp"

#include "player/palette/cycles.hpp"

namespace retrace::player::scroller {
namespace {

std::uint8_t readScriptByte(const content::ContentImage& image) {
    // Since pos names the last byte read, a stored FFFFh wraps to 0 and byte 0 is read next.
    auto pos = static_cast<std::uint16_t>(image.scriptPos() + 1);
    if (pos >= content::kScriptSize) pos = 0;
    image.setScriptPos(pos);
    return image.scrollScript()[pos];
}

}  // namespace

std::uint8_t nextCharacter(Show& show) {
    const auto& image = show.image;
    for (int budget = kCommandBudget; budget > 0; --budget) {
        const std::uint8_t b = readScriptByte(image);
        switch (b) {
            // FFFFh makes the next readScriptByte return byte 0.
            case command::kRestart: image.setScriptPos(0xFFFF); break;
            case command::kSpeedUp: image.setScrollSpeed(static_cast<std::uint16_t>(image.scrollSpeed() + 1)); break;
            case command::kSpeedDown: image.setScrollSpeed(static_cast<std::uint16_t>(image.scrollSpeed() - 1)); break;
            case command::kAddCycle: {
                // Operand reads wrap past the script's end like any other read.
                const std::uint8_t first = readScriptByte(image);
                const std::uint8_t end = readScriptByte(image);
                const std::uint8_t delay = readScriptByte(image);
                palette::addCycle(show, first, end, delay);
                break;
            }
            case command::kDropCycleRestore: palette::dropCycleRestore(show); break;
            case command::kDropCycle: palette::dropCycle(show); break;
            case command::kCopyPalette: {
                const std::uint8_t srcFirst = readScriptByte(image);
                const std::uint8_t srcEnd = readScriptByte(image);
                const std::uint8_t destFirst = readScriptByte(image);
                palette::copyPaletteRange(show, srcFirst, srcEnd, destFirst);
                break;
            }
            // Every byte that is not one of the seven commands is drawable, including 0.
            default: return b;
        }
    }
    // Reached, for example, by a script made only of speed bytes; the frame then draws a space.
    return kFallbackCode;
}

}  // namespace retrace::player::scroller
