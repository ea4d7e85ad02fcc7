// The player as a program of the emulated PC: where its code and its content image lie in
// memory, and the context every operation works on.
#pragma once

#include <span>

#include "machine/machine.hpp"
#include "player/content/content_image.hpp"

namespace retrace::player {

using machine::FarPtr;

// The program's memory layout, as the loader places it.
inline constexpr std::uint16_t kCodeSegment = 0x0800;
inline constexpr std::uint16_t kImageSegment = 0x1000;
// Code and data of the program's own that other code must reach by address.
inline constexpr FarPtr kKeyFilterHandler{kCodeSegment, 0x0100};
inline constexpr FarPtr kPreviousKeyHandler{kCodeSegment, 0x0104};  // offset word, segment word
inline constexpr FarPtr kExitTextCopy{kCodeSegment, 0x0200};        // 50 bytes and a "$"

// Everything an operation of the player touches: the PC and the content image in its memory.
struct Show {
    machine::Machine& pc;
    content::ContentImage image;
    std::span<std::uint8_t, 0x10000> graphics;  // segment A000h
};

// The far address of a byte of the content image, for BIOS and DOS calls.
FarPtr imageAddress(std::size_t offset);

// Loads the program and its content image into the PC's memory (what DOS does at start).
void loadProgram(machine::Machine& pc, std::span<const std::uint8_t, content::kImageSize> image);
// The program's entry point: runs the show; ends through DOS and never returns.
void runProgram(machine::Machine& pc);

}  // namespace retrace::player
