// Recording speed: frames a second of the built-in intro to each format at its default
// settings, with the whole player, machine and scan-out in the loop. The counter x_real_time
// is that rate over the display's 70.086 frames a second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/builtin/builtin_intro.hpp"
#include "host/record/plan.hpp"
#include "host/record/rates.hpp"
#include "host/record/recorder.hpp"

namespace {

using namespace retrace::host;

// The image and plan are built once, before the timed loop, so only writing is measured.
void recordTo(benchmark::State& state, const std::string& name, std::uint64_t frames) {
    const auto image = builtinIntro();
    record::ContentOptions options;
    options.frames = frames;
    const record::Plan plan = record::planRecording(image, options);
    // mkdtemp rewrites the XXXXXX in place, so it needs the mutable buffer of a std::string rather
    // than a temporary.
    std::string pattern = (std::filesystem::temp_directory_path() / "retrace-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    // Names starting with "/" are used as they are; any other name goes inside the new temporary
    // folder.
    const std::string output = name.starts_with("/") ? name : (dir / name).string();
    // Names under /dev/ ask for the raw format explicitly.
    const auto format = record::formatFor(output, name.starts_with("/dev/") ? "raw" : "");
    for (auto _ : state) {
        // A new writer is opened each iteration, and finish is called inside the loop, so opening
        // and the final flush are timed too.
        auto writer = record::openWriter(format, output, record::OutputOptions{});
        record::runPlan(image, plan, *writer, nullptr);
        writer->finish();
    }
    // Removing the folder deletes every output made inside it; an absolute path such as /dev/null
    // lies outside it and is left alone.
    std::filesystem::remove_all(dir);
    // For example, a 1,000-frame plan run 3 times gives 3,000 frames.
    const double total = static_cast<double>(plan.total() * state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    // The rate divided by kDisplayRate: 7,008.6 frames a second gives an x_real_time of 100.
    state.counters["x_real_time"] = benchmark::Counter(total / record::kDisplayRate, benchmark::Counter::kIsRate);
}

void BM_RecordRawToPipe(benchmark::State& state) { recordTo(state, "/dev/null", 3000); }
void BM_RecordRawToFile(benchmark::State& state) { recordTo(state, "a.rgb", 1000); }
void BM_RecordPngFolder(benchmark::State& state) { recordTo(state, "frames/", 200); }
void BM_RecordGif(benchmark::State& state) { recordTo(state, "a.gif", 700); }
void BM_RecordMp4(benchmark::State& state) { recordTo(state, "a.mp4", 700); }
void BM_RecordApng(benchmark::State& state) { recordTo(state, "a.apng", 300); }
void BM_RecordWebm(benchmark::State& state) { recordTo(state, "a.webm", 300); }

// UseRealTime reports wall-clock time, so waits on output and work on other threads count.
BENCHMARK(BM_RecordRawToPipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordRawToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordPngFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMp4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordApng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordWebm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
