// Stress run: a thousand random images, each run headless for a few thousand frames with
// Esc near the end, through the whole player and machine. Reports the slowest run; a fault
// or a hang would show here (run it under the sanitizer build's flags for memory checks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <span>
#include <vector>

#include "host/session/runner.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace {

using namespace retrace;
namespace content = player::content;

class EscAt final : public machine::KeySource {
public:
    explicit EscAt(std::int64_t frame) : frame_(frame) {}
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override {
        if (frame == frame_) {
            out.add(0x01);
            out.add(0x81);
        }
    }
    [[nodiscard]] bool exhausted() const override { return true; }

private:
    std::int64_t frame_;
};

// Half the images are random bytes throughout; the other half keep the usual start values
// and randomise the settings, tables and script that steer the player.
std::vector<std::uint8_t> randomImage(std::mt19937& rng, bool wholeImage) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes;
    if (wholeImage) {
        bytes.resize(content::kImageSize);
        std::ranges::generate(bytes, [&] { return static_cast<std::uint8_t>(byte(rng)); });
        return bytes;
    }
    bytes = content::makeBlankImage();
    for (std::size_t i = content::field::kExitFeedText; i < content::kArea3; ++i) {
        bytes[i] = static_cast<std::uint8_t>(byte(rng));
    }
    // Small glyphs and speeds more often, so the band and the script really run.
    std::uniform_int_distribution<int> small(0, 40);
    bytes[content::field::kGlyphWidth] = static_cast<std::uint8_t>(small(rng));
    bytes[content::field::kGlyphWidth + 1] = 0;
    bytes[content::field::kGlyphHeight] = static_cast<std::uint8_t>(small(rng));
    bytes[content::field::kGlyphHeight + 1] = 0;
    bytes[content::field::kScrollSpeed] = static_cast<std::uint8_t>(small(rng) / 4);
    bytes[content::field::kScrollSpeed + 1] = 0;
    for (std::size_t i = 0; i < content::kFontSheetSize; i += 7) bytes[i] = static_cast<std::uint8_t>(byte(rng));
    return bytes;
}

void BM_StressRandomImages(benchmark::State& state) {
    constexpr int kImages = 1000;
    constexpr std::int64_t kEscFrame = 2500;
    std::mt19937 rng(20261212);
    double slowest = 0;
    std::uint64_t frames = 0;
    int notEnded = 0;  // runs the frame limit had to stop: must stay 0
    for (auto _ : state) {
        for (int n = 0; n < kImages; ++n) {
            const auto bytes = randomImage(rng, n % 2 == 0);
            EscAt keys(kEscFrame);
            host::RunSetup setup;
            setup.keys = &keys;
            setup.frameLimit = 6000;  // intro + show + outro can never take longer than this
            const auto start = std::chrono::steady_clock::now();
            const auto outcome = host::runIntro(
                std::span<const std::uint8_t, content::kImageSize>(bytes.data(), bytes.size()), setup);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
            frames += outcome.frames;
            if (!outcome.exitCode) ++notEnded;
        }
    }
    state.counters["images"] = kImages;
    state.counters["slowest_run_ms"] = slowest * 1000;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["runs_not_ended"] = notEnded;
    if (notEnded > 0) state.SkipWithError("some runs did not end by themselves");
}
BENCHMARK(BM_StressRandomImages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
