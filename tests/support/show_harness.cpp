/*
 * Builds content images from a blank image by writing fields through a ContentImage view, then
 * runs them headless through host::runIntro. During a run, a StateRecorder copies each completed
 * frame's display state and, when scan-out is kept, a hash per RGB scan line. showsLines rebuilds
 * the hash every possible source would give from the recorded graphics memory and DAC, and matches
 * it against the recorded lines. ByteKeys or a parsed key script supply keyboard input.
 */
#include "show_harness.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "host/session/key_script.hpp"
#include "machine/vga.hpp"
#include "player/content/blank_image.hpp"

namespace retrace::test {
namespace {

// FNV-1a over 8-byte words (a scan line is 240 of them): fast enough for every frame of a
// run in a sanitizer build.
std::uint64_t hashBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    // Reads 8 bytes at a time through memcpy, which avoids unaligned loads; the tail loop folds in
    // any leftover bytes, so every byte counts even when the length is not a multiple of 8.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

}  // namespace

TestImage::TestImage() : bytes_(player::content::makeBlankImage()) {}

TestImage& TestImage::script(std::initializer_list<std::uint8_t> bytes) {
    // Only the given bytes are overwritten; the later script bytes keep the blank image's values.
    std::ranges::copy(bytes, view().scrollScript().begin());
    return *this;
}

TestImage& TestImage::script(std::string_view text) {
    std::ranges::copy(text, view().scrollScript().begin());
    return *this;
}

TestImage& TestImage::effects(std::uint8_t start, std::uint8_t intro, std::uint8_t outro) {
    view().setByte(field::kStartEffect, start);
    view().setByte(field::kIntroEffect, intro);
    view().setByte(field::kOutroEffect, outro);
    return *this;
}

TestImage& TestImage::glyphs(std::uint16_t width, std::uint16_t height) {
    view().setWord(field::kGlyphWidth, width);
    view().setWord(field::kGlyphHeight, height);
    return *this;
}

TestImage& TestImage::speed(std::uint16_t s) {
    view().setScrollSpeed(s);
    return *this;
}

TestImage& TestImage::bandAt(std::uint16_t offset) {
    view().setWord(field::kBandScreenOffset, offset);
    return *this;
}

TestImage& TestImage::gradientPicture() {
    // Every palette value stays in 0..63; for example, n = 200 gives (50, 8, 13).
    auto image = view();
    for (std::size_t n = 0; n < 256; ++n) {
        image.picturePalette()[3 * n] = static_cast<std::uint8_t>(n / 4);
        image.picturePalette()[3 * n + 1] = static_cast<std::uint8_t>(n % 64);
        image.picturePalette()[3 * n + 2] = static_cast<std::uint8_t>(63 - n / 4);
    }
    for (std::size_t y = 0; y < 200; ++y) {
        // The cast wraps the sum; for example, pixel (300, 199) gets 499 mod 256 = 243.
        for (std::size_t x = 0; x < 320; ++x) image.picture()[y * 320 + x] = static_cast<std::uint8_t>(x + y);
    }
    return *this;
}

void StateRecorder::frameCompleted(const machine::Frame& frame) {
    const machine::Vga& vga = *frame.vga;
    FrameState s;
    s.number = frame.number;
    // Only the first 64 KiB are kept, the area that pixel() reads as 320-wide rows.
    s.videoMemory.assign(vga.videoMemory().begin(), vga.videoMemory().begin() + 0x10000);
    s.dac = vga.dac();
    s.startAddress = vga.latchedStartAddress();
    s.lineCompare = vga.lineCompare();
    s.mode = vga.mode();
    std::copy_n(vga.textMemory().begin(), s.text.size(), s.text.begin());
    // rgb is null when wantsPixels() said no; scanLines then stays empty and showsLines reports
    // the frame as not scanned out.
    if (frame.rgb != nullptr) {
        constexpr std::size_t kLineBytes = 640 * 3;
        for (std::size_t y = 0; y < 400; ++y) {
            s.scanLines.push_back(hashBytes(std::span(frame.rgb + y * kLineBytes, kLineBytes)));
        }
    }
    frames.push_back(std::move(s));
}

std::vector<int> wholeScreenLines() {
    std::vector<int> lines(400);
    for (int y = 0; y < 400; ++y) lines[std::size_t(y)] = y / 2;
    return lines;
}

std::vector<int> splitScreenLines(unsigned split) {
    std::vector<int> lines(400);
    for (unsigned y = 0; y < 400; ++y) lines[y] = y <= split ? kBlankLine : int(y - split - 1) / 2;
    return lines;
}

namespace {

// The hash of the 640 RGB pixels that a scan line showing `source` has, as the platform
// defines them: each pixel's DAC entry widened from 6 to 8 bits, two pixels wide.
std::uint64_t expectedLine(const FrameState& frame, int source) {
    std::array<std::uint8_t, 640 * 3> rgb{};
    for (std::size_t x = 0; x < 320; ++x) {
        const std::uint8_t index = source == kBlankLine ? 0 : frame.pixel(int(x), source);
        const auto colour = frame.colour(index);
        for (std::size_t c = 0; c < 3; ++c) {
            // Copies a colour's top two bits into its low two: 63 becomes 252 | 3 = 255, 32
            // becomes 130, and 0 stays 0.
            const auto v = static_cast<std::uint8_t>(colour[c] << 2 | colour[c] >> 4);
            rgb[6 * x + c] = v;
            rgb[6 * x + 3 + c] = v;
        }
    }
    return hashBytes(rgb);
}

std::string describe(int source) {
    if (source == kBlankLine) return "colour 0 (blank)";
    // Values below kBlankLine come only from showsLines, when a scan line's hash matches no
    // source.
    if (source < kBlankLine) return "neither a row of graphics memory nor colour 0";
    return "row " + std::to_string(source);
}

}  // namespace

testing::AssertionResult showsLines(const FrameState& frame, const std::vector<int>& sources) {
    if (frame.scanLines.size() != 400) return testing::AssertionFailure() << "frame " << frame.number << " was not scanned out";
    // Index 0 is the blank line and indices 1..200 are rows 0..199, so sources needs 400 entries,
    // each in -1..199.
    std::array<std::uint64_t, 201> lineOf{};  // by source + 1
    for (int source = kBlankLine; source < 200; ++source) lineOf[std::size_t(source + 1)] = expectedLine(frame, source);
    std::ostringstream wrong;
    int mismatches = 0;
    for (std::size_t y = 0; y < 400; ++y) {
        if (frame.scanLines[y] == lineOf[std::size_t(sources[y] + 1)]) continue;
        // Every mismatch is counted, but only the first four are described.
        if (++mismatches > 4) continue;
        // If several sources hash alike, such as identical rows, the lowest one is reported.
        const auto it = std::ranges::find(lineOf, frame.scanLines[y]);  // what it shows instead
        const int shown = it == lineOf.end() ? kBlankLine - 1 : int(it - lineOf.begin()) - 1;
        wrong << "\n  scan line " << y << " shows " << describe(shown) << ", not " << describe(sources[y]);
    }
    if (mismatches == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "frame " << frame.number << ": " << mismatches << " scan lines differ"
                                        << wrong.str();
}

ShowRun runShow(const TestImage& image, std::string_view keys, std::optional<std::uint64_t> frameLimit, ScanOut scan) {
    // The other overload returns only after runIntro finishes, so this local script outlives its
    // use there.
    host::KeyScript script(host::parseKeyScript(keys));
    return runShow(image, script, frameLimit, script.typedAhead(), scan);
}

ByteKeys& ByteKeys::at(std::int64_t frame, std::vector<std::uint8_t> bytes) {
    // Several entries may name the same frame; keysAfterFrame raises all of them in the order they
    // were added.
    events_.emplace_back(frame, std::move(bytes));
    return *this;
}

void ByteKeys::keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) {
    for (const auto& [f, bytes] : events_) {
        if (f != frame) continue;
        for (const auto b : bytes) out.add(b);
    }
}

ShowRun runShow(const TestImage& image, machine::KeySource& keys, std::optional<std::uint64_t> frameLimit,
                const std::vector<std::uint8_t>& typedAhead, ScanOut scan) {
    // setup holds pointers to recorder, console and keys, which all live until runIntro returns;
    // the frames and console text are moved out afterwards.
    StateRecorder recorder(scan);
    StringConsole console;
    host::RunSetup setup;
    setup.frames = &recorder;
    setup.keys = &keys;
    setup.console = &console;
    setup.frameLimit = frameLimit;
    setup.typedAhead = typedAhead;
    const auto& bytes = image.bytes();
    ShowRun run;
    run.outcome = host::runIntro(
        std::span<const std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size()), setup);
    run.frames = std::move(recorder.frames);
    run.output = std::move(console.text);
    return run;
}

}  // namespace retrace::test
