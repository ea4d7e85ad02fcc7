// retrace scan PATH...: every content image in files, folders and archives, one line each
// (or one JSON object each), with a progress line on a terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "cli/json_lines.hpp"
#include "cli/process_io.hpp"
#include "cli/progress_line.hpp"
#include "host/authoring/facts.hpp"
#include "host/input/archive.hpp"
#include "host/input/collection.hpp"
#include "host/input/image_input.hpp"

namespace retrace::cli {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Scan keeps a reference to these arguments, so they must outlive the Scan, as the shared_ptr
// captured in addScanCommand ensures.
struct ScanArgs {
    std::vector<std::string> paths;
    bool json = false;
    bool quiet = false;
};

// Tallies for the summary; only errors decides the exit status.
struct Counts {
    std::size_t files = 0;
    std::size_t archives = 0;
    std::size_t images = 0;
    std::size_t errors = 0;
};

// One text line for an image, built from the facts JSON. A count of 0 gives "ok", 1 gives "1 limit
// broken" and 3 gives "3 limits broken".
std::string imageLine(const host::FoundImage& found, const json& facts) {
    const auto broken = facts["limitsBroken"].get<std::size_t>();
    return fmt::format("{} @{}: {}, start {}, intro {}, outro {}, glyphs {}x{}, \"{}\"", found.where(), found.offset,
                       broken == 0 ? std::string("ok") : fmt::format("{} limit{} broken", broken, broken == 1 ? "" : "s"),
                       facts["effects"]["start"].get<std::string>(), facts["effects"]["intro"].get<std::string>(),
                       facts["effects"]["outro"].get<std::string>(), facts["glyphWidth"].get<unsigned>(),
                       facts["glyphHeight"].get<unsigned>(), facts["firstWords"].get<std::string>());
}

class Scan : public host::CollectionVisitor {
public:
    // The progress line shows only when --quiet is not given and standard error is a terminal, so
    // a redirected standard error never receives it.
    explicit Scan(const ScanArgs& args) : args_(args), progress_(!args.quiet && ::isatty(STDERR_FILENO) == 1) {}

    // Clears the progress line and reports the totals. With --json the summary object is printed
    // even under --quiet; the text summary goes to standard error unless --quiet. Returns 1 when
    // any file could not be read.
    int finish() {
        progress_.clear();
        // Timed from the construction of Scan, which addScanCommand does just before the walk
        // begins.
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        if (args_.json) {
            printJsonLine({{"kind", "summary"},
                           {"files", counts_.files},
                           {"archives", counts_.archives},
                           {"images", counts_.images},
                           {"errors", counts_.errors},
                           {"seconds", seconds}});
        } else if (!args_.quiet) {
            // Standard output is flushed before standard error is written, so image lines already
            // printed come before the summary when both go to one terminal.
            std::fflush(stdout);
            fmt::print(stderr, "retrace: scan: {} files ({} archives), {} intro{}, {} error{}, {:.2f} s\n", counts_.files,
                       counts_.archives, counts_.images, counts_.images == 1 ? "" : "s", counts_.errors,
                       counts_.errors == 1 ? "" : "s", seconds);
        }
        return counts_.errors == 0 ? 0 : 1;
    }

    void file(const std::string& path) override {
        ++counts_.files;
        progress_.show([&] {
            const std::string name = host::readableName(path);
            // A name longer than 50 characters keeps only its last 47 behind "...", so a
            // 60-character name shows its final 47 and the name part never exceeds 50 characters.
            return fmt::format("scanning: {} files, {} archives, {} intros: {}", counts_.files, counts_.archives,
                               counts_.images, name.size() > 50 ? "..." + name.substr(name.size() - 47) : name);
        });
    }

    // Archives are only counted; the images inside them arrive through image().
    void archive(const std::string&) override { ++counts_.archives; }

    void image(host::FoundImage&& found) override {
        ++counts_.images;
        const auto facts = host::authoring::imageFacts(host::authoring::ImageSpan(found.bytes.data(), found.bytes.size()));
        // The progress line is cleared before the image's line is printed, so the two do not share
        // a terminal row.
        progress_.clear();
        if (args_.json) {
            json object{{"kind", "image"},
                        {"input", found.where()},
                        {"file", found.file},
                        {"member", found.member.empty() ? json(nullptr) : json(found.member)},
                        {"offset", found.offset},
                        {"carrierSize", found.carrierSize}};
            // Where-found fields come first and the facts are merged in after; ordered_json keeps
            // that order, and a facts key with the same name replaces the earlier field.
            object.update(facts);
            printJsonLine(object);
        } else {
            fmt::print("{}\n", oneLine(imageLine(found, facts)));
        }
        // Flushed after each image so that lines appear as they are found, even when output goes
        // to a pipe.
        std::fflush(stdout);
    }

    // In JSON mode a note is always printed, even under --quiet; as text it goes to standard error
    // unless --quiet.
    void note(const std::string& file, const std::string& line) override {
        progress_.clear();
        if (args_.json) {
            printJsonLine({{"kind", "note"}, {"file", file}, {"message", line}});
        } else if (!args_.quiet) {
            std::fflush(stdout);
            fmt::print(stderr, "retrace: note: {}\n", oneLine(line));
        }
    }

    // Every error is counted and always printed on standard error, even under --quiet; with --json
    // it is also a JSON line on standard output.
    void error(const std::string& file, const std::string& line) override {
        ++counts_.errors;
        progress_.clear();
        if (args_.json) printJsonLine({{"kind", "error"}, {"file", file}, {"message", line}});
        std::fflush(stdout);
        fmt::print(stderr, "retrace: {}\n", oneLine(line));
    }

private:
    const ScanArgs& args_;
    ProgressLine progress_;
    Counts counts_;
    Clock::time_point start_ = Clock::now();
};

}  // namespace

Command addScanCommand(CLI::App& app) {
    auto args = std::make_shared<ScanArgs>();
    auto* cmd = app.add_subcommand(
        "scan",
        "List every content image in files, folders (walked) and archives (nested ones too): where it is, whether "
        "it keeps every limit, its effects, glyph size and first words; exit 1 when a file could not be read");
    cmd->add_option("PATH", args->paths, "Files, folders and archives")->required();
    cmd->add_flag("--json", args->json,
                  "One JSON object a line (JSON Lines): an image, a note, an error, and a summary at the end "
                  "(fields: docs/json.md)");
    cmd->add_flag("-q,--quiet", args->quiet, "No progress line, notes or summary on standard error");
    // walkCollection calls the visitor methods of Scan while it reads the paths; finish runs after
    // the walk and supplies the exit status.
    return {cmd, [args] {
                Scan scan(*args);
                host::walkCollection(args->paths, scan);
                return scan.finish();
            }};
}

}  // namespace retrace::cli
