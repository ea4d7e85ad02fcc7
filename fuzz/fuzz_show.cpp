// Runs the whole player and machine on hostile content for a few thousand frames.
// Input: either a whole image (159,097 bytes) followed by key bytes, or a list of patches
// over a small working intro: records of (offset word, value word), then key bytes. An offset
// word below 8000h lands among the settings (from the fade step counts to the end screen), one
// from 8000h on anywhere in area 2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/runner.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace {

using namespace retrace;
namespace content = player::content;

class FuzzKeys final : public machine::KeySource {
public:
    explicit FuzzKeys(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override {
        // Every 97th frame takes one key byte; the run ends with Esc at frame 2500.
        if (frame >= 0 && frame % 97 == 0 && next_ < bytes_.size()) out.add(bytes_[next_++]);
        if (frame == 2500) {
            out.add(0x01);
            out.add(0x81);
        }
    }
    [[nodiscard]] bool exhausted() const override { return true; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

// Scans the display out to RGB on every 125th frame: the scan-out reads the display state the
// content left (start address, line compare, mode, DAC), the rest of the frames run faster.
class SampledPixels final : public machine::FrameSink {
public:
    [[nodiscard]] bool wantsPixels() const override { return frames_ % 125 == 0; }
    void frameCompleted(const machine::Frame& frame) override {
        ++frames_;
        if (frame.rgb != nullptr) sum_ += frame.rgb[(frame.number * 7919) % (640 * 400 * 3)];
    }

private:
    std::uint64_t frames_ = 0;
    unsigned sum_ = 0;
};

constexpr std::size_t kSettings = content::field::kFadeOutSteps;

std::vector<std::uint8_t> baseImage() {
    auto bytes = content::makeBlankImage();
    const content::ContentImage image(std::span<std::uint8_t, content::kImageSize>(bytes.data(), bytes.size()));
    for (std::size_t i = 0; i < content::kFontSheetSize; ++i) image.fontSheet()[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < content::kPictureSize; ++i) image.picture()[i] = static_cast<std::uint8_t>(i % 253);
    for (std::size_t i = 0; i < content::kPaletteSize; ++i) image.picturePalette()[i] = static_cast<std::uint8_t>(i % 64);
    for (std::size_t c = 0; c < 256; ++c) image.setWord(content::field::kGlyphOffsets + 2 * c, static_cast<std::uint16_t>(c * 16));
    const std::uint8_t script[] = {'H', 'I', 0xFA, 10, 20, 1, 'X', 0xFD, 0, 16, 100, 0xF2, 'Y', 0xF3, 0xFB, 0xE7};
    std::ranges::copy(script, image.scrollScript().begin());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> base = baseImage();
    std::vector<std::uint8_t> image;
    std::span<const std::uint8_t> keyBytes;
    if (size >= content::kImageSize) {
        image.assign(data, data + content::kImageSize);
        keyBytes = {data + content::kImageSize, size - content::kImageSize};
    } else {
        image = base;
        std::size_t i = 0;
        for (; i + 4 <= size; i += 4) {
            const std::size_t word = data[i] | data[i + 1] << 8;
            const std::size_t offset = word < 0x8000 ? kSettings + word % (content::kArea3 - 1 - kSettings)
                                                     : content::kArea2 + word % (content::kArea3 - 1 - content::kArea2);
            image[offset] = data[i + 2];
            image[offset + 1] = data[i + 3];
        }
        keyBytes = {data + i, size - i};
    }
    FuzzKeys keys(keyBytes);
    host::RunSetup setup;
    setup.keys = &keys;
    SampledPixels pixels;
    setup.frames = &pixels;
    setup.frameLimit = 6000;  // bounds the run if the intro or outro never ends
    const auto outcome =
        host::runIntro(std::span<const std::uint8_t, content::kImageSize>(image.data(), image.size()), setup);
    // FUZZ_SHOW_VERBOSE=1: how far each input ran, to check the corpus reaches the show.
    static const bool verbose = std::getenv("FUZZ_SHOW_VERBOSE") != nullptr;
    if (verbose) {
        std::fprintf(stderr, "frames %llu, exit %d\n", static_cast<unsigned long long>(outcome.frames),
                     outcome.exitCode.value_or(-1));
    }
    return 0;
}
