/*
 * Runs a list of inputs through a caller-supplied one-input job on a few threads, naming each
 * output from a template with {name}. Threads share one index counter, so each input is taken
 * exactly once. One mutex guards both the set of claimed outputs and the printed lines, while the
 * job itself runs outside it so writes overlap. A failure is counted and reported but does not
 * stop the other inputs. At the end a summary line and the exit status come from the started and
 * failed counts.
 */
#include "cli/batch.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "cli/process_io.hpp"
#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"

namespace retrace::cli {

bool isBatch(const std::vector<std::string>& inputs, const std::string& outputTemplate) {
    return inputs.size() > 1 || outputTemplate.find(kNameField) != std::string::npos;
}

std::string expandOutput(const std::string& outputTemplate, const host::FoundImage& image) {
    std::string out = outputTemplate;
    // The next search starts just past the inserted name, so a name that itself contains {name} is
    // not expanded again; for example, "out/{name}-{name}.gif" with name "intro" gives
    // "out/intro-intro.gif".
    for (auto at = out.find(kNameField); at != std::string::npos; at = out.find(kNameField, at + image.name.size())) {
        out.replace(at, kNameField.size(), image.name);
    }
    return out;
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

int runBatch(const std::vector<std::string>& inputs, const host::authoring::PackOptions& sources,
             const std::string& outputTemplate, unsigned jobs,
             const std::function<bool()>& stopped, const OneJob& one) {
    // Without {name}, every input would map to the same output.
    if (inputs.size() > 1 && outputTemplate.find(kNameField) == std::string::npos) {
        throw host::InputError(fmt::format("{}: several inputs need an output name with {} in it, such as "
                                           "'out/{}.mp4'",
                                           outputTemplate, kNameField, kNameField));
    }
    // Standard output is refused here even for a single input.
    if (outputTemplate == "-") throw host::InputError("-: several recordings cannot share standard output");

    // No job writes over any input of the batch, its own or another's.
    std::vector<std::filesystem::path> inputFiles;
    // Resolved before any thread starts, so every job checks its output against all inputs, not
    // only the ones already taken.
    for (const auto& input : inputs) inputFiles.emplace_back(host::inputFile(input));

    std::mutex lock;  // the lines printed and the outputs claimed
    std::set<std::string> claimed;
    // Each worker takes the next index; started counts only indices that fell inside the list.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<std::size_t> started{0};
    const auto worker = [&] {
        for (;;) {
            // Checked before taking an index, so after a stop no new input begins.
            if (stopped()) break;
            const std::size_t i = next++;
            if (i >= inputs.size()) break;
            ++started;
            const std::string& input = inputs[i];
            try {
                const auto image = host::resolveImage(input, {}, sources);
                std::string output = expandOutput(outputTemplate, image);
                // A name from a template is a file, never standard output (a member named "-.img").
                if (output == "-") output = "./-";
                try {
                    host::refuseInputAsOutput(output, inputFiles);
                } catch (const host::InputError& e) {
                    throw host::InputError(fmt::format("{}: {}", image.where(), e.what()));
                }
                {
                    const std::lock_guard guard(lock);
                    // Compared as absolute paths with links resolved, so that a/../x.gif and x.gif
                    // are one output whether its folder exists yet or not.
                    std::error_code ec;
                    // Both calls share ec; if either fails, the raw output text is used as the key
                    // instead.
                    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(output, ec), ec);
                    // A duplicate fails this input only; the earlier input keeps its claim.
                    if (!claimed.insert(ec ? output : canonical.string()).second) {
                        throw host::InputError(fmt::format("{}: {} is the output of an earlier input too: not overwritten",
                                                           image.where(), output));
                    }
                }
                if (const auto folder = std::filesystem::path(output).parent_path(); !folder.empty()) {
                    std::error_code ec;
                    // A failure here is ignored; the writer reports it when it cannot open the
                    // file.
                    std::filesystem::create_directories(folder, ec);
                }
                // Runs without the lock, so jobs write in parallel; only the claim and the printed
                // line are serialised.
                const std::string what = one(image, output);
                const std::lock_guard guard(lock);
                fmt::print("{} -> {} {}\n", oneLine(image.where()), oneLine(output), what);
                std::fflush(stdout);
            } catch (const std::exception& e) {  // an InputError, or a writer's own failure
                ++failed;
                const std::lock_guard guard(lock);
                // Flushing stdout first keeps the success lines printed so far ahead of this error
                // when both streams go to one place.
                std::fflush(stdout);
                if (stopped()) {
                    fmt::print(stderr, "retrace: {}: interrupted; nothing written\n", oneLine(input));
                } else {
                    fmt::print(stderr, "retrace: {}\n", oneLine(e.what()));
                }
            }
        }
    };
    // Threads are the requested jobs, held between 1 and the number of inputs; for example, -j 8
    // with 3 inputs gives 3, namely two pool threads plus the calling one.
    const unsigned threads = std::clamp<unsigned>(jobs, 1, static_cast<unsigned>(std::max<std::size_t>(1, inputs.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    // The calling thread works too, so one job needs no extra thread.
    worker();
    for (auto& t : pool) t.join();

    const std::size_t done = started - failed;
    // For example, 10 inputs stopped after 6 started with 1 failed prints "5 of 10 written, 1
    // failed, 4 not started (interrupted)".
    if (started < inputs.size()) {
        fmt::print("{} of {} written, {} failed, {} not started (interrupted)\n", done, inputs.size(), failed.load(),
                   inputs.size() - started);
    } else {
        fmt::print("{} of {} written, {} failed\n", done, inputs.size(), failed.load());
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace retrace::cli
