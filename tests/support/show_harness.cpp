#include "show_harness.hpp"

#include <algorithm>

#include "host/key_script.hpp"
#include "machine/vga.hpp"
#include "player/content/blank_image.hpp"

namespace retrace::test {

TestImage::TestImage() : bytes_(player::content::makeBlankImage()) {}

TestImage& TestImage::script(std::initializer_list<std::uint8_t> bytes) {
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
    auto image = view();
    for (std::size_t n = 0; n < 256; ++n) {
        image.picturePalette()[3 * n] = static_cast<std::uint8_t>(n / 4);
        image.picturePalette()[3 * n + 1] = static_cast<std::uint8_t>(n % 64);
        image.picturePalette()[3 * n + 2] = static_cast<std::uint8_t>(63 - n / 4);
    }
    for (std::size_t y = 0; y < 200; ++y) {
        for (std::size_t x = 0; x < 320; ++x) image.picture()[y * 320 + x] = static_cast<std::uint8_t>(x + y);
    }
    return *this;
}

void StateRecorder::frameCompleted(const machine::Frame& frame) {
    const machine::Vga& vga = *frame.vga;
    FrameState s;
    s.number = frame.number;
    s.videoMemory.assign(vga.videoMemory().begin(), vga.videoMemory().begin() + 0x10000);
    s.dac = vga.dac();
    s.startAddress = vga.latchedStartAddress();
    s.lineCompare = vga.lineCompare();
    s.mode = vga.mode();
    std::copy_n(vga.textMemory().begin(), s.text.size(), s.text.begin());
    frames.push_back(std::move(s));
}

ShowRun runShow(const TestImage& image, std::string_view keys, std::optional<std::uint64_t> frameLimit) {
    host::KeyScript script(host::parseKeyScript(keys));
    return runShow(image, script, frameLimit, script.typedAhead());
}

ByteKeys& ByteKeys::at(std::int64_t frame, std::vector<std::uint8_t> bytes) {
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
                const std::vector<std::uint8_t>& typedAhead) {
    StateRecorder recorder;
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
