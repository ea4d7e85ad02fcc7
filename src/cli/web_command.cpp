// retrace web [IMAGE] -o intro.html|site/: the intro on a web page, played by the web player.
// retrace web COLLECTION... -o site/: every intro of folders and archives as a browsable site.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/batch.hpp"
#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/process_io.hpp"
#include "cli/progress_line.hpp"
#include "cli/record_options.hpp"
#include "cli/source_options.hpp"
#include "host/builtin/builtin_intro.hpp"
#include "host/common/errors.hpp"
#include "host/input/collection.hpp"
#include "host/input/image_input.hpp"
#include "host/output/output_place.hpp"
#include "host/web/site.hpp"
#include "host/web/web_page.hpp"

namespace retrace::cli {
namespace {

namespace fs = std::filesystem;

struct WebArgs {
    std::vector<std::string> paths;  // none: the built-in intro
    std::string out;
    std::optional<std::uint64_t> posterFrame;
    host::authoring::PackOptions sources;
    std::string title;
    bool videos = false;
    bool noBundles = false;
    unsigned jobs = 1;
    bool quiet = false;
    bool csp = false;
};

// Hands a collection's intros to the site as they are found, each with its place relative to
// the path it was found under. A file's intros are held until the file is read: several in one
// file or member are told apart by where they start, and named by member.
class Gather : public host::CollectionVisitor {
public:
    // progress is public so that collection() can clear it after the walk; written is read only,
    // for the progress line.
    Gather(host::SiteWriter& site, const std::atomic<std::size_t>& written, bool showProgress)
        : progress(showProgress), site_(site), written_(written) {}

    // The previous path's intros are handed on first. The root is the path itself when it is a
    // folder, else the file's parent folder, so a file given directly is placed by its own name.
    void root(const std::string& path) override {
        flush();
        std::error_code ec;
        root_ = fs::is_directory(path, ec) ? fs::path(path) : fs::path(path).parent_path();
    }
    void file(const std::string& path) override {
        // A new file ends the group of the previous file, whose held intros flush hands to the
        // site.
        flush();
        ++files_;
        progress.show([&] {
            // written_ holds the count that the site's progress callback last stored.
            return fmt::format("{} files read, {} intros found, {} written: {}", files_, intros_, written_.load(),
                               oneLine(host::readableName(path)));
        });
    }
    void image(host::FoundImage&& found) override {
        // The place of the file, plus ":member" for an archive member, for example "a.zip:b".
        std::string where = place(found.file);
        if (!found.member.empty()) where += ":" + found.member;
        // The name is left empty here; flush fills it once the file's whole group is known.
        pending_.push_back({std::move(found), host::readableName(where), {}});
    }
    void note(const std::string&, const std::string& line) override {
        progress.clear();
        notes.push_back(line);
    }
    void error(const std::string& file, const std::string& line) override {
        progress.clear();
        // The line names the file as given; the site names it by its place.
        const std::string why = line.starts_with(file + ": ") ? line.substr(file.size() + 2) : line;
        unreadable.push_back({host::readableName(place(file)), why});
    }

    void flush() {
        // Counts how many of this group's intros share each place.
        std::map<std::string, int> uses;
        for (const auto& i : pending_) ++uses[i.where];
        for (auto& i : pending_) {
            // Two intros in one member at offsets 0 and 512 become "a.zip:b@0" and "a.zip:b@512";
            // an intro alone in its place keeps the plain place.
            if (uses[i.where] > 1) i.where += fmt::format("@{}", i.image.offset);
            // An archive's name tells its intro, unless it holds several.
            i.name = host::outputStem(i.image.file);
            // The member's stem is added only when the group holds more than one intro and this
            // one sits in a member.
            if (pending_.size() > 1 && !i.image.member.empty()) i.name += " · " + host::outputStem(i.image.member);
            ++intros_;
            // Each intro is moved into the site, so pending_ holds only moved-from entries until
            // it is cleared.
            site_.add(std::move(i));
        }
        pending_.clear();
    }

    std::vector<host::SiteUnreadable> unreadable;
    std::vector<std::string> notes;
    ProgressLine progress;

private:
    // A file's place in the collection: relative to the path given that it was found under.
    [[nodiscard]] std::string place(const std::string& file) const {
        // lexically_relative compares the paths as text, without touching the disk; it gives an
        // empty path when the file cannot be put relative to root_, and then the file is named as
        // given.
        const auto relative = fs::path(file).lexically_relative(root_);
        return relative.empty() ? file : relative.generic_string();
    }

    host::SiteWriter& site_;
    const std::atomic<std::size_t>& written_;
    fs::path root_;
    std::vector<host::SiteIntro> pending_;
    std::size_t files_ = 0;
    std::size_t intros_ = 0;
};

// Whether the paths ask for a site of many intros rather than one intro's page.
bool isCollection(const std::vector<std::string>& paths) {
    // No path gives false and two or more give true; only a single path is looked at further.
    if (paths.size() != 1) return paths.size() > 1;
    std::error_code ec;
    const fs::path path = paths.front();
    // A folder that holds intro.toml is one intro's source folder; any other folder is a
    // collection.
    if (fs::is_directory(path, ec)) return !fs::exists(path / "intro.toml", ec);
    if (!fs::is_regular_file(path, ec)) return false;  // ARCHIVE:MEMBER, or an error resolveImage words
    std::size_t found = 0;
    try {
        // The whole file is read just to count its images, and its notes are dropped; a file with
        // one image gets a single page.
        host::findEveryImage(path, [&found](host::FoundImage&&) { ++found; }, [](const std::string&) {});
    } catch (const host::InputError&) {
        // An unreadable file is not treated as a collection, so the single-intro path reports the
        // error through resolveImage.
        return false;
    }
    return found > 1;
}

int collection(const WebArgs& args) {
    std::error_code ec;
    // A site needs a folder: the name must end in '/' or already be a folder.
    if (!(args.out.ends_with('/') || fs::is_directory(args.out, ec))) {
        throw host::InputError(fmt::format("{}: a collection makes a site of many pages: give a folder (-o {}/)",
                                           args.out, args.out));
    }
    for (const auto& p : args.paths) {
        // equivalent is asked only when the output exists; the error code keeps a missing input
        // from throwing.
        if (fs::exists(args.out, ec) && fs::equivalent(p, args.out, ec)) {
            throw host::InputError(fmt::format("{}: the site's folder is one of the inputs", p));
        }
    }
    host::SiteOptions options;
    fs::path first = fs::path(args.paths.front()).lexically_normal();
    // "shelf/" normalises to a path with an empty filename, so its parent "shelf" names the site
    // "retrace: shelf"; ".", ".." or an empty name gives "retrace".
    if (!first.has_filename()) first = first.parent_path();  // "shelf/"
    const std::string name = first.filename().string();
    options.title = !args.title.empty() ? args.title
                    : name.empty() || name == "." || name == ".." ? std::string("retrace")
                                                                   : fmt::format("retrace: {}", name);
    options.posterFrame = args.posterFrame;
    options.bundles = !args.noBundles;
    options.videos = args.videos;
    options.jobs = args.jobs;
    std::atomic<std::size_t> written{0};
    // The callback stores only the done count; the total and the name are ignored.
    options.progress = [&written](std::size_t done, std::size_t, const std::string&) { written = done; };
    host::SiteWriter site(args.out, options);
    Gather gather(site, written, !args.quiet && ::isatty(STDERR_FILENO) == 1);
    host::walkCollection(args.paths, gather, fs::exists(args.out, ec) ? fs::path(args.out) : fs::path());
    // The last file's intros are handed on here, since no later file() or root() call does it.
    gather.flush();
    gather.progress.clear();
    if (!args.quiet) {
        // Notes are held back under --quiet, but unreadable files are always listed on standard
        // error.
        for (const auto& line : gather.notes) fmt::print(stderr, "retrace: note: {}\n", oneLine(line));
    }
    for (const auto& u : gather.unreadable) fmt::print(stderr, "retrace: {}: {}\n", oneLine(u.where), oneLine(u.message));
    std::optional<host::SiteReport> finished;
    try {
        finished = site.finish(gather.unreadable);
    } catch (const host::InputError& e) {
        // The site's own "no content image" error is replaced by one that names the inputs, adding
        // "that could be read" when some files failed.
        if (std::string_view(e.what()).starts_with("web: no content image")) {
            throw host::InputError(fmt::format("web: no content image in {}{}", fmt::join(args.paths, ", "),
                                               gather.unreadable.empty() ? "" : " that could be read"));
        }
        throw;
    }
    const auto& report = *finished;
    // The site's report notes are printed even under --quiet.
    for (const auto& line : report.notes) fmt::print(stderr, "retrace: note: {}\n", oneLine(line));
    if (!args.quiet) {
        fmt::print(stderr,
                   "retrace: web: {}: {} intro{} ({} written, {} unchanged, {} removed){}; serve the folder with any "
                   "web server (python3 -m http.server -d {}) and open index.html\n",
                   args.out, report.intros, report.intros == 1 ? "" : "s", report.written, report.unchanged,
                   report.removed,
                   gather.unreadable.empty() ? ""
                                             : fmt::format(", {} file{} not read (listed on the index)",
                                                           gather.unreadable.size(), gather.unreadable.size() == 1 ? "" : "s"),
                   args.out);
    }
    // Exits with 1 when any file could not be read, even though the site was written.
    return gather.unreadable.empty() ? 0 : 1;
}

int web(const WebArgs& args) {
    using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;
    // Without a path the built-in intro is written, titled "retrace" and with no input files.
    if (args.paths.empty()) {
        const auto written = host::writeWebPage(host::builtinIntro(), "retrace", args.out, {}, args.posterFrame);
        if (args.csp) fmt::print("{}\n", written.policy);
        return 0;
    }
    if (isCollection(args.paths)) {
        const int status = collection(args);
        // A site prints its fixed policy constant, while a single page prints the policy that
        // writeWebPage returns.
        if (args.csp) fmt::print("{}\n", host::kSitePolicy);
        return status;
    }
    const auto found = host::resolveImage(args.paths.front(), {}, args.sources);
    const std::filesystem::path input = found.file;
    // The title uses the last path component of where the image was found.
    const auto title = fmt::format("retrace: {}", std::filesystem::path(found.where()).filename().string());
    // The one input file is passed as a span of one element.
    const auto written = host::writeWebPage(ImageSpan(found.bytes.data(), found.bytes.size()), title, args.out,
                                            std::span(&input, 1), args.posterFrame);
    if (!written.notice.empty()) {
        fmt::print(stderr, "retrace: note: {}: {}; the page says so\n", found.where(), written.notice);
    }
    if (args.csp) fmt::print("{}\n", written.policy);
    return 0;
}

}  // namespace

Command addWebCommand(CLI::App& app) {
    auto args = std::make_shared<WebArgs>();
    auto* cmd = app.add_subcommand(
        "web",
        "The intro on a web page: one self-contained HTML file that plays from disk or any server, or, for an "
        "output folder (an existing one or a name ending in /), index.html, retrace.js, retrace.wasm, intro.img and "
        "poster.png. Folders and archives of many intros (or several inputs) make a site: an index with a card for "
        "each intro, a search over every scroll text and end screen, and a page for each intro; a second run "
        "rewrites only what changed");
    cmd->add_option("IMAGE", args->paths,
                    std::string(kImageInputHelp) +
                        "; or folders and archives of intros (as retrace scan reads them) for a site; default: the "
                        "built-in intro")
        ->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "The HTML file, or a folder for a site")
        ->type_name(kPathType)
        ->required()->check(nonEmptyName());
    cmd->add_option("--poster-frame", args->posterFrame,
                    "The frame the page shows until the show starts, and names for link previews (default: the "
                    "intro's picture alone), as retrace shot --frame gives it")
        ->check(wholeNumber(0, kMaxFrames - 1));
    cmd->add_flag("--csp", args->csp,
                  "Print the Content-Security-Policy the pages need (a strict one, with what the player must "
                  "have allowed: the single file's inline script and style by their hashes)");
    cmd->add_option("--title", args->title, "A site's title (default: retrace: and the collection's name)");
    cmd->add_flag("--with-video", args->videos, "A site: an MP4 of each intro's show on its page, to download");
    cmd->add_flag("--no-bundles", args->noBundles,
                  "A site: no player that carries the intro (about 1 MB each) on its page");
    // Set before the option is added, so the core count is the default when -j is not given.
    args->jobs = defaultJobs();
    cmd->add_option("-j,--jobs", args->jobs, "A site: intros written at a time (default: the number of cores)")
        ->check(wholeNumber(1, kMaxJobs));
    cmd->add_flag("-q,--quiet", args->quiet, "A site: no progress line, notes or summary on standard error");
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return web(*args); }};
}

}  // namespace retrace::cli
