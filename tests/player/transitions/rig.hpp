// A bench for single transitions: the player's image loaded into an emulated PC whose frames
// are recorded, so a test can run one operation and see what it showed and how long it took.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/machine.hpp"
#include "player/display/display.hpp"
#include "player/show.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {

// Every pixel of the picture non-zero, so a pixel left at colour 0 shows it was not drawn.
inline TestImage& nonZeroPicture(TestImage& image) {
    image.gradientPicture();
    auto picture = image.view().picture();
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(1 + (i % 320 * 7 + i / 320 * 3) % 255);
    }
    return image;
}

class Rig {
public:
    explicit Rig(TestImage& image) : pc_(machine::MachineHost{nullptr, &recorder_, nullptr, nullptr}) {
        player::loadProgram(pc_, image.span());
        auto* bytes = pc_.memory({player::kImageSegment, 0}, player::content::kImageSize);
        auto* graphics = pc_.memory({0xA000, 0}, 0x10000);
        show_.emplace(player::Show{pc_, player::content::ContentImage(std::span<std::uint8_t, player::content::kImageSize>(
                                            bytes, player::content::kImageSize)),
                                   std::span<std::uint8_t, 0x10000>(graphics, 0x10000)});
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    player::Show& show() { return *show_; }
    machine::Machine& pc() { return pc_; }
    [[nodiscard]] const machine::Vga& vga() const { return pc_.vga(); }
    player::content::ContentImage image() { return show_->image; }
    std::vector<FrameState>& frames() { return recorder_.frames; }

    // Mode 13h with one retrace behind it, as the frame loop or an earlier intro leaves it:
    // the next wait completes a frame.
    void enterGraphics() {
        player::display::setVideoMode(show(), player::display::kModeGraphics);
        player::display::waitRetrace(show());
        frames().clear();
    }

    // Runs op and returns the number of retraces it waited for.
    template <typename Op>
    std::uint64_t retracesOf(Op&& op) {
        const auto before = pc_.retraces();
        op(show());
        return pc_.retraces() - before;
    }

private:
    StateRecorder recorder_;
    machine::Machine pc_;
    std::optional<player::Show> show_;
};

}  // namespace retrace::test
