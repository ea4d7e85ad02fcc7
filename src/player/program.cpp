/*
 * Copies the content image to segment kImageSegment of emulated memory and registers the key
 * filter handler at its fixed far address. It then builds the Show context over that image and the
 * 64 KiB at A000h. runProgram reads the image back from memory, so loadProgram must run first.
 */
#include <cstring>

#include "player/frame/key_filter.hpp"
#include "player/frame/main_sequence.hpp"
#include "player/show.hpp"

namespace retrace::player {
namespace {

// The image's linear base: 1000h << 4 = 10000h.
constexpr std::uint32_t kImageLinear = std::uint32_t{kImageSegment} << 4;

content::ContentImage imageIn(machine::Machine& pc) {
    auto* p = pc.memory({kImageSegment, 0}, content::kImageSize);
    return content::ContentImage(std::span<std::uint8_t, content::kImageSize>(p, content::kImageSize));
}

}  // namespace

FarPtr imageAddress(std::size_t offset) {
    const auto linear = static_cast<std::uint32_t>(kImageLinear + offset);
    // Keeps the offset below 16: image offset 1234h gives linear 11234h, which is 1123:0004.
    return {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF)};
}

void loadProgram(machine::Machine& pc, std::span<const std::uint8_t, content::kImageSize> image) {
    std::memcpy(imageIn(pc).bytes().data(), image.data(), image.size());
    // The routine captures pc by reference, so the Machine must outlive the registration.
    pc.placeRoutine(kKeyFilterHandler, [&pc] { frame::keyFilterHandler(pc); });
}

void runProgram(machine::Machine& pc) {
    auto* graphics = pc.memory({0xA000, 0}, 0x10000);
    Show show{pc, imageIn(pc), std::span<std::uint8_t, 0x10000>(graphics, 0x10000)};
    frame::runShow(show);
}

}  // namespace retrace::player
