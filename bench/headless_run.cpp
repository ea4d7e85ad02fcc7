// Headless runs: the whole player and machine per frame, with the 640x400 RGB scan-out.
#include <benchmark/benchmark.h>

#include <span>

#include "host/session/runner.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace {

using namespace retrace;

class ScanOutSink final : public machine::FrameSink {
public:
    // Reading one byte of the scan-out through DoNotOptimize keeps the frame's RGB result in use,
    // so the per-frame conversion is not optimised away.
    void frameCompleted(const machine::Frame& frame) override { benchmark::DoNotOptimize(frame.rgb[0]); }
};

// A busy image: the largest band, a scrolling text and a cycle over most colours.
std::vector<std::uint8_t> busyImage() {
    auto bytes = player::content::makeBlankImage();
    // The fixed-extent span requires bytes.size() to equal kImageSize; the image writes straight
    // into bytes, so the vector returned below carries every edit.
    const player::content::ContentImage image(std::span<std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size()));
    namespace f = player::content::field;
    image.setWord(f::kGlyphWidth, 1);
    image.setWord(f::kGlyphHeight, 57);
    // 320 * 100 is 32,000.
    image.setWord(f::kBandScreenOffset, 320 * 100);
    image.setScrollSpeed(1);
    // The cast wraps i * 7 modulo 256, so i = 40 gives 280, stored as 24.
    for (std::size_t i = 0; i < 64000; ++i) image.fontSheet()[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < 64000; ++i) image.picture()[i] = static_cast<std::uint8_t>(i);
    // i % 64 keeps every palette byte in 0..63.
    for (std::size_t i = 0; i < 768; ++i) image.picturePalette()[i] = static_cast<std::uint8_t>(i % 64);
    const std::uint8_t script[] = {0xFA, 1, 255, 0, 'A', 'B', 'C', 0xFC, 'D', 0xE7};
    std::ranges::copy(script, image.scrollScript().begin());
    return bytes;
}

void BM_HeadlessRunWithScanOut(benchmark::State& state) {
    const auto bytes = busyImage();
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size());
    constexpr std::uint64_t kFrames = 2000;
    ScanOutSink sink;
    // Each iteration builds a fresh setup and a whole run, so machine start-up is timed along with
    // the 2,000 frames.
    for (auto _ : state) {
        host::RunSetup setup;
        setup.frames = &sink;
        setup.frameLimit = kFrames;
        host::runIntro(image, setup);
    }
    // kIsRate divides by the elapsed time: 3 iterations of 2,000 frames in 1.5 s report 4,000.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(kFrames * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessRunWithScanOut)->Unit(benchmark::kMillisecond);

}  // namespace
