// The lossy video's own share of the work per frame: taking a frame from the display as palette
// indices (on the show's thread) and turning it into the encoder's YUV 4:2:0 (on the encoder's
// thread), for frames of the built-in intro at the default 640x480 and at 1280x960.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/builtin/builtin_intro.hpp"
#include "host/record/plan.hpp"
#include "host/record/recorder.hpp"
#include "host/record/video_writer.hpp"
#include "machine/vga.hpp"

namespace {

using namespace retrace::host;

// Every 7th of the built-in intro's first 1,400 frames that the display shows in mode 13h.
const std::vector<record::IndexedFrame>& introFrames() {
    static const std::vector<record::IndexedFrame> frames = [] {
        class Keep final : public retrace::machine::FrameSink {
        public:
            [[nodiscard]] bool wantsPixels() const override { return false; }
            void frameCompleted(const retrace::machine::Frame& frame) override {
                record::IndexedFrame f;
                if (frame.number % 7 == 0 && record::captureIndexed(*frame.vga, f)) kept.push_back(std::move(f));
            }
            std::vector<record::IndexedFrame> kept;
        } keep;
        const auto image = builtinIntro();
        record::ContentOptions options;
        options.frames = 1400;
        record::runPlan(image, record::planRecording(image, options), keep, nullptr);
        return keep.kept;
    }();
    return frames;
}

void BM_CaptureIndexed(benchmark::State& state) {
    auto vga = std::make_unique<retrace::machine::Vga>();
    vga->setMode(retrace::machine::Vga::kModeGraphics, true);
    record::IndexedFrame frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(record::captureIndexed(*vga, frame));
        benchmark::ClobberMemory();
    }
}

void BM_IndexedToYuv(benchmark::State& state) {
    const auto& frames = introFrames();
    const record::OutputSize size{record::Shape::FourByThree, static_cast<int>(state.range(0))};
    record::IndexedToYuv convert(size);
    const auto w = static_cast<std::size_t>(size.width());
    std::vector<std::uint8_t> y(w * static_cast<std::size_t>(size.height())), u(y.size() / 4), v(y.size() / 4);
    std::size_t i = 0;
    for (auto _ : state) {
        convert.convert(frames[i], {y.data(), u.data(), v.data()},
                        {static_cast<int>(w), static_cast<int>(w / 2), static_cast<int>(w / 2)});
        benchmark::ClobberMemory();
        i = (i + 1) % frames.size();
    }
    state.counters["frames"] = static_cast<double>(frames.size());
}

BENCHMARK(BM_CaptureIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedToYuv)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
