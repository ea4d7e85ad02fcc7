// Test support: images built from the usual start values, and headless runs that keep every
// completed frame as the display state it was built from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/session/runner.hpp"
#include "machine/host_interfaces.hpp"
#include "machine/palettes.hpp"
#include "player/content/content_image.hpp"

namespace retrace::test {

using player::content::ContentImage;
namespace field = player::content::field;

// A 159,097-byte image with the usual start values, to be changed field by field.
class TestImage {
public:
    TestImage();
    [[nodiscard]] ContentImage view() { return ContentImage(span()); }
    [[nodiscard]] std::span<std::uint8_t, player::content::kImageSize> span() {
        return std::span<std::uint8_t, player::content::kImageSize>(bytes_.data(), bytes_.size());
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Sets the script from its first byte on.
    TestImage& script(std::initializer_list<std::uint8_t> bytes);
    TestImage& script(std::string_view text);
    TestImage& effects(std::uint8_t start, std::uint8_t intro, std::uint8_t outro);
    TestImage& glyphs(std::uint16_t width, std::uint16_t height);
    TestImage& speed(std::uint16_t s);
    TestImage& bandAt(std::uint16_t offset);
    // Picture pixel (x, y) = (x + y) mod 256 and palette colour n = (n/4, n mod 64, 63 - n/4).
    TestImage& gradientPicture();

private:
    std::vector<std::uint8_t> bytes_;
};

// The display as a completed frame showed it.
struct FrameState {
    std::uint64_t number = 0;
    std::vector<std::uint8_t> videoMemory;  // the first 64 KiB (graphics memory)
    machine::DacPalette dac{};
    std::uint16_t startAddress = 0;
    std::uint16_t lineCompare = 0;
    std::uint8_t mode = 0;
    std::array<std::uint8_t, 4000> text{};
    // A hash of each of the 400 scan lines of the frame's RGB pixels; empty unless the run
    // asked for the scan-out (ScanOut::Keep).
    std::vector<std::uint64_t> scanLines;

    bool operator==(const FrameState&) const = default;

    [[nodiscard]] std::uint8_t pixel(int x, int y) const { return videoMemory[std::size_t(y * 320 + x)]; }
    [[nodiscard]] std::array<std::uint8_t, 3> colour(std::uint8_t index) const {
        return {dac[3u * index], dac[3u * index + 1], dac[3u * index + 2]};
    }
};

// Whether a recorded run also scans every frame out to pixels (slower), so tests can check
// what the viewer sees and not only the registers and memory it is built from.
enum class ScanOut { Skip, Keep };

class StateRecorder final : public machine::FrameSink {
public:
    explicit StateRecorder(ScanOut scan = ScanOut::Skip) : scan_(scan) {}
    [[nodiscard]] bool wantsPixels() const override { return scan_ == ScanOut::Keep; }
    void frameCompleted(const machine::Frame& frame) override;
    std::vector<FrameState> frames;

private:
    ScanOut scan_;
};

// What a mode 13h scan line shows: a row (0..199) of graphics memory, or kBlankLine, memory
// that nothing writes (colour 0 across), as above the split line with the blank start.
constexpr int kBlankLine = -1;
// The sources of the 400 scan lines with start address 0 and no split: row y / 2 on line y.
std::vector<int> wholeScreenLines();
// With the blank start and split line s: lines 0..s blank, line y > s row (y - s - 1) / 2.
std::vector<int> splitScreenLines(unsigned split);
// Whether a frame recorded with ScanOut::Keep shows, scan line by scan line, the given
// sources in the colours of its DAC (6-bit values widened to 8 bits, each pixel two wide).
testing::AssertionResult showsLines(const FrameState& frame, const std::vector<int>& sources);

class StringConsole final : public machine::ConsoleOutput {
public:
    void write(std::span<const std::uint8_t> bytes) override { text.append(bytes.begin(), bytes.end()); }
    std::string text;
};

struct ShowRun {
    host::RunOutcome outcome;
    std::vector<FrameState> frames;
    std::string output;  // what the program wrote to standard output
};

// Runs the image headless. keys: a key script ("esc@10"); frameLimit: stop after so many frames.
ShowRun runShow(const TestImage& image, std::string_view keys = {}, std::optional<std::uint64_t> frameLimit = {},
                ScanOut scan = ScanOut::Skip);
// The same with any key source and scan codes typed before the program starts.
ShowRun runShow(const TestImage& image, machine::KeySource& keys, std::optional<std::uint64_t> frameLimit,
                const std::vector<std::uint8_t>& typedAhead = {}, ScanOut scan = ScanOut::Skip);

// Raw scan code bytes raised after given frames.
class ByteKeys final : public machine::KeySource {
public:
    ByteKeys& at(std::int64_t frame, std::vector<std::uint8_t> bytes);
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override;
    [[nodiscard]] bool exhausted() const override { return false; }

private:
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> events_;
};

}  // namespace retrace::test
