// retrace scan PATH...: every content image in files, folders and archives, one line each
// (or one JSON object each), with a progress line on a terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "cli/json_lines.hpp"
#include "cli/process_io.hpp"
#include "host/authoring/facts.hpp"
#include "host/common/errors.hpp"
#include "host/input/archive.hpp"
#include "host/input/image_input.hpp"

namespace retrace::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

struct ScanArgs {
    std::vector<std::string> paths;
    bool json = false;
    bool quiet = false;
};

struct Counts {
    std::size_t files = 0;
    std::size_t archives = 0;
    std::size_t images = 0;
    std::size_t errors = 0;
};

// The progress line on standard error, cleared before anything else is printed.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { clear(); }
    void show(const Counts& counts, const std::string& path) {
        const auto now = Clock::now();
        if (!enabled_ || now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const std::string name = host::readableName(path);
        fmt::print(stderr, "\r\x1b[Kscanning: {} files, {} archives, {} intros: {}", counts.files, counts.archives,
                   counts.images, name.size() > 50 ? "..." + name.substr(name.size() - 47) : name);
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (!drawn_) return;
        fmt::print(stderr, "\r\x1b[K");
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point last_ = Clock::now() - std::chrono::seconds(1);
};

std::string imageLine(const host::FoundImage& found, const json& facts) {
    const auto broken = facts["limitsBroken"].get<std::size_t>();
    return fmt::format("{} @{}: {}, start {}, intro {}, outro {}, glyphs {}x{}, \"{}\"", found.where(), found.offset,
                       broken == 0 ? std::string("ok") : fmt::format("{} limit{} broken", broken, broken == 1 ? "" : "s"),
                       facts["effects"]["start"].get<std::string>(), facts["effects"]["intro"].get<std::string>(),
                       facts["effects"]["outro"].get<std::string>(), facts["glyphWidth"].get<unsigned>(),
                       facts["glyphHeight"].get<unsigned>(), facts["firstWords"].get<std::string>());
}

// Deeper folders than this are not read (and say so): far more than any collection needs.
constexpr int kMaxFolderDepth = 256;

class Scan {
public:
    explicit Scan(const ScanArgs& args) : args_(args), progress_(!args.quiet && ::isatty(STDERR_FILENO) == 1) {}

    void path(const std::string& given) {
        std::error_code ec;
        const auto status = fs::status(given, ec);
        if (ec || !fs::exists(status)) {
            error(given, fmt::format("{}: no such file or folder", given));
        } else if (fs::is_directory(status)) {
            folder(given);
        } else {
            file(given);
        }
    }

    int finish() {
        progress_.clear();
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        if (args_.json) {
            printJsonLine({{"kind", "summary"},
                           {"files", counts_.files},
                           {"archives", counts_.archives},
                           {"images", counts_.images},
                           {"errors", counts_.errors},
                           {"seconds", seconds}});
        } else if (!args_.quiet) {
            std::fflush(stdout);
            fmt::print(stderr, "retrace: scan: {} files ({} archives), {} intro{}, {} error{}, {:.2f} s\n", counts_.files,
                       counts_.archives, counts_.images, counts_.images == 1 ? "" : "s", counts_.errors,
                       counts_.errors == 1 ? "" : "s", seconds);
        }
        return counts_.errors == 0 ? 0 : 1;
    }

private:
    // Every file under root, folder by folder: each folder is listed whole and closed before the
    // next, so memory holds names, not one open folder per level; links to folders are not
    // followed. A folder that cannot be listed, or lies deeper than kMaxFolderDepth, is an error.
    void folder(const std::string& root) {
        std::vector<fs::path> files;
        std::vector<std::pair<fs::path, int>> pending{{fs::path(root), 0}};
        while (!pending.empty()) {
            auto [dir, depth] = std::move(pending.back());
            pending.pop_back();
            if (depth > kMaxFolderDepth) {
                error(dir.string(), fmt::format("{}: folders nested more than {} deep: not read", dir.string(),
                                                kMaxFolderDepth));
                continue;
            }
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code typeError;
                if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
                    pending.emplace_back(it->path(), depth + 1);
                } else if (it->is_regular_file(typeError)) {
                    files.push_back(it->path());
                }
            }
            if (ec) error(dir.string(), fmt::format("{}: cannot list: {}", dir.string(), ec.message()));
        }
        // Sorted, so that the listing is the same on every run.
        std::ranges::sort(files);
        for (const auto& f : files) file(f.string());
    }

    void file(const std::string& path) {
        ++counts_.files;
        progress_.show(counts_, path);
        try {
            const bool archive = host::findEveryImage(
                path, [this](host::FoundImage&& found) { image(found); },
                [this, &path](const std::string& line) { note(path, line); });
            if (archive) ++counts_.archives;
        } catch (const host::InputError& e) {
            error(path, e.what());
        }
    }

    void image(const host::FoundImage& found) {
        ++counts_.images;
        const auto facts = host::authoring::imageFacts(host::authoring::ImageSpan(found.bytes.data(), found.bytes.size()));
        progress_.clear();
        if (args_.json) {
            json object{{"kind", "image"},
                        {"input", found.where()},
                        {"file", found.file},
                        {"member", found.member.empty() ? json(nullptr) : json(found.member)},
                        {"offset", found.offset},
                        {"carrierSize", found.carrierSize}};
            object.update(facts);
            printJsonLine(object);
        } else {
            fmt::print("{}\n", oneLine(imageLine(found, facts)));
        }
        std::fflush(stdout);
    }

    void note(const std::string& file, const std::string& line) {
        progress_.clear();
        if (args_.json) {
            printJsonLine({{"kind", "note"}, {"file", file}, {"message", line}});
        } else if (!args_.quiet) {
            std::fflush(stdout);
            fmt::print(stderr, "retrace: note: {}\n", oneLine(line));
        }
    }

    void error(const std::string& file, const std::string& line) {
        ++counts_.errors;
        progress_.clear();
        if (args_.json) printJsonLine({{"kind", "error"}, {"file", file}, {"message", line}});
        std::fflush(stdout);
        fmt::print(stderr, "retrace: {}\n", oneLine(line));
    }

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
    return {cmd, [args] {
                Scan scan(*args);
                for (const auto& p : args->paths) scan.path(p);
                return scan.finish();
            }};
}

}  // namespace retrace::cli
