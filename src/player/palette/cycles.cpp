/*
 * Holds up to kCycleSlots colour cycles as per-slot fields in the content image, with cycleTop
 * naming the highest active slot (FFFFh when none is active). Script commands push a slot on top,
 * drop the top slot (optionally restoring its colours from the picture palette) and copy
 * picture-palette ranges into the working palette and the DAC. Each frame, cycleStep rotates the
 * due ranges in memory and uploadCycles later sends them to the DAC. Offsets are in bytes, three
 * per colour.
 */
#include "player/palette/cycles.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "player/display/display.hpp"

namespace retrace::player::palette {
namespace {

namespace f = content::field;

// A snapshot of one slot; changing it changes nothing in the image, so cycleStep writes the new
// countdown back through setCycleField.
struct Slot {
    std::uint16_t firstColour, startByte, endByte, byteCount, delay, countdown;
};

Slot readSlot(const content::ContentImage& image, std::size_t i) {
    return {image.cycleField(f::kFirstColour, i), image.cycleField(f::kStartByte, i),
            image.cycleField(f::kEndByte, i),     image.cycleField(f::kByteCount, i),
            image.cycleField(f::kDelay, i),       image.cycleField(f::kCountdown, i)};
}

// A slot's range lies inside the palette. Slots the script made always do; the check keeps
// stray values stored in the image from reaching outside it.
bool rangeInside(const Slot& s) {
    // rotate reads three bytes at startByte and writes three at endByte - 3, so both need at least
    // one colour inside the palette.
    return s.byteCount >= 3 && std::size_t{s.startByte} + s.byteCount <= content::kPaletteSize &&
           s.endByte >= 3 && s.endByte <= content::kPaletteSize;
}

// Rotates left by one colour over firstColour to endColour - 1. For colours 10 to 12 (bytes 30 to
// 38), 11 moves to 10, 12 to 11, and the held colour 10 goes to 12.
void rotate(const content::ContentImage& image, const Slot& s) {
    auto* wp = image.workingPalette().data();
    std::array<std::uint8_t, 3> held{};
    std::memcpy(held.data(), wp + s.startByte, 3);
    std::memmove(wp + s.startByte, wp + s.startByte + 3, s.byteCount - 3u);
    std::memcpy(wp + s.endByte - 3, held.data(), 3);
}

}  // namespace

std::size_t activeCycles(const content::ContentImage& image) {
    const std::uint16_t top = image.cycleTop();
    // Top 0 gives one active slot; FFFFh, or any value of kCycleSlots or above, gives none.
    return top < content::kCycleSlots ? std::size_t{top} + 1 : 0;
}

void addCycle(Show& show, std::uint8_t firstColour, std::uint8_t endColour, std::uint8_t delay) {
    const auto& image = show.image;
    const std::size_t active = activeCycles(image);
    // endColour is exclusive, so equal or reversed colours make an empty range. For first 16 and
    // end 32, startByte is 48, endByte 96 and byteCount 48.
    if (endColour <= firstColour || active == content::kCycleSlots) return;
    const std::size_t slot = active;
    // The new slot is placed at index active and becomes the top.
    image.setCycleTop(static_cast<std::uint16_t>(slot));
    const auto startByte = static_cast<std::uint16_t>(3 * firstColour);
    const auto endByte = static_cast<std::uint16_t>(3 * endColour);
    image.setCycleField(f::kFirstColour, slot, firstColour);
    image.setCycleField(f::kStartByte, slot, startByte);
    image.setCycleField(f::kEndByte, slot, endByte);
    image.setCycleField(f::kByteCount, slot, static_cast<std::uint16_t>(endByte - startByte));
    image.setCycleField(f::kDelay, slot, delay);
    // A countdown of 0 makes the next cycleStep rotate this range at once.
    image.setCycleField(f::kCountdown, slot, 0);
}

void dropCycleRestore(Show& show) {
    const auto& image = show.image;
    const std::size_t active = activeCycles(image);
    if (active == 0) return;
    const Slot s = readSlot(image, active - 1);
    if (rangeInside(s)) {
        // Once the slot is dropped, uploadCycles no longer sends this range, so the picture
        // colours are written both to memory and straight to the DAC.
        std::memcpy(image.workingPalette().data() + s.startByte, image.picturePalette().data() + s.startByte,
                    s.byteCount);
        display::writeDacRange(show, static_cast<std::uint8_t>(s.firstColour),
                               image.workingPalette().data() + s.startByte, s.byteCount);
    }
    image.setCycleTop(static_cast<std::uint16_t>(active - 2));  // 0 active: FFFFh
}

void dropCycle(Show& show) {
    const std::size_t active = activeCycles(show.image);
    if (active == 0) return;
    // Unlike dropCycleRestore, the range keeps its last rotated colours in the working palette and
    // the DAC.
    show.image.setCycleTop(static_cast<std::uint16_t>(active - 2));
}

void copyPaletteRange(Show& show, std::uint8_t srcFirst, std::uint8_t srcEnd, std::uint8_t destFirst) {
    const auto& image = show.image;
    if (srcEnd <= srcFirst) return;
    // Cut so the destination ends at colour 255: source 0 to 20 copied to 250 moves 6 colours.
    const std::size_t colours = std::min<std::size_t>(srcEnd - srcFirst, 256u - destFirst);
    const auto srcStart = static_cast<std::uint16_t>(3 * srcFirst);
    const auto destStart = static_cast<std::uint16_t>(3 * destFirst);
    const auto byteCount = static_cast<std::uint16_t>(3 * colours);
    image.setCopyWork(0, srcStart);
    image.setCopyWork(1, static_cast<std::uint16_t>(3 * srcEnd));
    image.setCopyWork(2, destStart);
    image.setCopyWork(3, byteCount);
    image.setCopyWork(4, destFirst);
    // The source is the picture palette, so copied colours are the picture's even when the source
    // range is being cycled.
    std::memcpy(image.workingPalette().data() + destStart, image.picturePalette().data() + srcStart, byteCount);
    display::writeDacRange(show, destFirst, image.workingPalette().data() + destStart, byteCount);
}

void cycleStep(Show& show) {
    const auto& image = show.image;
    const std::size_t active = activeCycles(image);
    for (std::size_t i = 0; i < active; ++i) {
        const Slot s = readSlot(image, i);
        // Delay d rotates once every d + 1 frames. For delay 2 the countdown goes 0 (rotate,
        // reload 2), 2 to 1, 1 to 0, then rotates again on the fourth frame. Delay 0 rotates every
        // frame.
        if (s.delay == 0 || s.countdown == 0) {
            image.setCycleField(f::kCountdown, i, s.delay);
            if (rangeInside(s)) rotate(image, s);
        } else {
            image.setCycleField(f::kCountdown, i, static_cast<std::uint16_t>(s.countdown - 1));
        }
    }
}

void uploadCycles(Show& show) {
    const auto& image = show.image;
    const std::size_t active = activeCycles(image);
    for (std::size_t i = 0; i < active; ++i) {
        const Slot s = readSlot(image, i);
        // Slots whose stored range fails the check are not sent at all.
        if (!rangeInside(s)) continue;
        display::writeDacRange(show, static_cast<std::uint8_t>(s.firstColour),
                               image.workingPalette().data() + s.startByte, s.byteCount);
    }
}

}  // namespace retrace::player::palette
