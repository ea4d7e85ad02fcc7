// Runs the whole player and machine on hostile content, a few hundred frames an input.
//
// Input: a header of 4 bytes, then the content, then key bytes.
//   byte 0  Esc (01h, 81h) is pressed after frame b0
//   byte 1  frame budget: the run stops after 8 × (b1 + 1) frames if the program has not ended
//   byte 2  frame 4 × b2 is scanned out to RGB (the other frames are not: the scan-out reads
//           the display state the content left, one frame an input is enough to cover it)
//   byte 3  bit 0 clear: patches among the settings; set: patches anywhere in the image
// The content is either a whole image (an input of 4 + 159,097 bytes or more), or patches over
// a small working intro, as many 4-byte records as fit:
//   settings:    offset word, value word. An offset below 8000h lands among the settings (from
//                the fade step counts to the end screen), one from 8000h on anywhere in area 2.
//   whole image: offset of 3 bytes (modulo the image size), value byte: the font sheet, the
//                picture and its palette too.
// The bytes left over (fewer than 4) are keys, one raised after every 8th frame.
// A missing header byte counts as 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/session/runner.hpp"
#include "machine/host_interfaces.hpp"
#include "machine/machine.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace {

using namespace retrace;
namespace content = player::content;

constexpr std::size_t kHeaderSize = 4;

struct Header {
    std::int64_t escFrame = 0;
    std::uint64_t frameBudget = 8;
    std::uint64_t scannedFrame = 0;
    bool wholeImagePatches = false;
};

Header readHeader(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kHeaderSize> h{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), h.size()), h.begin());
    return {h[0], 8u * (h[1] + 1u), 4u * h[2], (h[3] & 1) != 0};
}

class FuzzKeys final : public machine::KeySource {
public:
    FuzzKeys(std::span<const std::uint8_t> bytes, std::int64_t escFrame) : bytes_(bytes), escFrame_(escFrame) {}
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override {
        if (frame >= 0 && frame % 8 == 0 && next_ < bytes_.size()) out.add(bytes_[next_++]);
        if (frame == escFrame_) {
            out.add(0x01);
            out.add(0x81);
        }
    }
    [[nodiscard]] bool exhausted() const override { return true; }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t escFrame_;
    std::size_t next_ = 0;
};

// Scans one frame out to RGB and reads a pixel of it, so the scan-out cannot be left out.
class OneFrameScanned final : public machine::FrameSink {
public:
    explicit OneFrameScanned(std::uint64_t frame) : frame_(frame) {}
    [[nodiscard]] bool wantsPixels() const override { return seen_ == frame_; }
    void frameCompleted(const machine::Frame& frame) override {
        ++seen_;
        if (frame.rgb != nullptr) sum_ += frame.rgb[(frame.number * 7919) % (640 * 400 * 3)];
    }

private:
    std::uint64_t frame_;
    std::uint64_t seen_ = 0;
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

// Applies the patch records; returns the bytes left over.
std::span<const std::uint8_t> patch(std::vector<std::uint8_t>& image, std::span<const std::uint8_t> records,
                                    bool wholeImage) {
    std::size_t i = 0;
    for (; i + 4 <= records.size(); i += 4) {
        const std::uint8_t* r = records.data() + i;
        if (wholeImage) {
            image[std::size_t(r[0] | r[1] << 8 | r[2] << 16) % content::kImageSize] = r[3];
            continue;
        }
        const std::size_t word = r[0] | r[1] << 8;
        const std::size_t offset = word < 0x8000 ? kSettings + word % (content::kArea3 - 1 - kSettings)
                                                 : content::kArea2 + word % (content::kArea3 - 1 - content::kArea2);
        image[offset] = r[2];
        image[offset + 1] = r[3];
    }
    return records.subspan(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> base = baseImage();
    static std::vector<std::uint8_t> image;
    const std::span<const std::uint8_t> input(data, size);
    const Header header = readHeader(input);
    const auto body = input.subspan(std::min(size, kHeaderSize));
    std::span<const std::uint8_t> keyBytes;
    if (body.size() >= content::kImageSize) {
        image.assign(body.begin(), body.begin() + content::kImageSize);
        keyBytes = body.subspan(content::kImageSize);
    } else {
        image = base;
        keyBytes = patch(image, body, header.wholeImagePatches);
    }
    FuzzKeys keys(keyBytes, header.escFrame);
    OneFrameScanned pixels(header.scannedFrame);
    host::RunSetup setup;
    setup.keys = &keys;
    setup.frames = &pixels;
    setup.frameLimit = header.frameBudget;
    // One PC for every input, reset by each run: building one allocates and clears 1.4 MiB.
    static machine::Machine pc;
    const auto outcome =
        host::runIntro(pc, std::span<const std::uint8_t, content::kImageSize>(image.data(), image.size()), setup);
    // FUZZ_SHOW_VERBOSE=1: how far each input ran, to check the corpus reaches the show.
    static const bool verbose = std::getenv("FUZZ_SHOW_VERBOSE") != nullptr;
    if (verbose) {
        std::fprintf(stderr, "frames %llu, exit %d\n", static_cast<unsigned long long>(outcome.frames),
                     outcome.exitCode.value_or(-1));
    }
    return 0;
}
