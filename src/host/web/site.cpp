#include "host/web/site.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/authoring/facts.hpp"
#include "host/authoring/info.hpp"
#include "host/authoring/script_text.hpp"
#include "host/common/cp437.hpp"
#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/output/bundle_writer.hpp"
#include "host/output/output_place.hpp"
#include "host/record/plan.hpp"
#include "host/record/rates.hpp"
#include "host/record/recording.hpp"
#include "host/web/site_assets.hpp"
#include "host/web/web_page.hpp"
#include "version.hpp"

namespace retrace::host {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

constexpr std::string_view kManifest = "retrace-site.json";
constexpr std::string_view kIntros = "intro";
constexpr std::size_t kMaxSlug = 64;
constexpr int kThumbnailWidth = 320;

#if defined(__x86_64__)
constexpr std::string_view kBundleSystem = "Linux on x86-64";
#elif defined(__aarch64__)
constexpr std::string_view kBundleSystem = "Linux on ARM64";
#else
constexpr std::string_view kBundleSystem = "Linux";
#endif

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const auto b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
    return hash;
}

std::uint64_t fnv1a(std::string_view text) {
    return fnv1a({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool validSlug(std::string_view slug) {
    return !slug.empty() && slug.size() <= kMaxSlug + 9 &&
           std::ranges::all_of(slug, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file when its bytes differ from what is there; says whether it wrote.
bool writeIfChanged(const fs::path& path, std::string_view bytes, mode_t mode = 0666) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() && readText(path) == bytes) return false;
    AtomicFile file(path, mode);
    file.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    file.commit();
    return true;
}

bool writeIfChanged(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return writeIfChanged(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw InputError(fmt::format("{}: cannot remove: {}", path.string(), ec.message()));
}

std::string minutes(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// The end screen as HTML text in its colours: a span for each run of one attribute.
std::string endScreenHtml(std::span<const std::uint8_t> screen, unsigned shown) {
    std::string out;
    for (unsigned r = 0; r * 160 < shown; ++r) {
        int open = -1;
        for (unsigned c = 0; c < 80; ++c) {
            const unsigned cell = r * 160 + c * 2;
            const std::uint8_t ch = cell < shown ? screen[cell] : ' ';
            const std::uint8_t attr = cell + 1 < shown ? screen[cell + 1] : 0x07;
            if (attr != open) {
                if (open >= 0) out += "</span>";
                out += fmt::format("<span class=\"f{} b{}{}\">", attr & 15, attr >> 4 & 7, (attr & 0x80) != 0 ? " k" : "");
                open = attr;
            }
            std::string glyph;
            appendUtf8(glyph, cp437Shown(ch));
            out += escapeHtml(glyph);
        }
        out += "</span>\n";
    }
    return out;
}

// What the site knows of one intro: its card, its search text, and whether its folder is new.
struct Entry {
    const SiteIntro* intro = nullptr;
    std::string slug;
    std::string key;  // what the folder's costly files were made from
    std::string name;
    std::string words;
    std::string effects;
    std::size_t broken = 0;
    std::optional<std::uint64_t> frames;  // one pass of the script, to the automatic Esc
    bool passEnds = true;                 // false: no restart within the most a recording runs
    std::string searchText;
    bool written = false;
    std::string note;
};

std::string lengthText(const Entry& e) {
    if (!e.frames) return "length unknown";
    const double seconds = static_cast<double>(*e.frames) / record::kDisplayRate;
    return e.passEnds ? minutes(seconds) : fmt::format("over {}", minutes(seconds));
}

std::string introPage(const Entry& e, ImageSpan image, const SiteOptions& options, std::string_view notice) {
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    const player::content::ContentImage view(std::span<std::uint8_t, player::content::kImageSize>(copy.data(), copy.size()));
    std::string page = fmt::format(
        "<!doctype html>\n<!-- Made by retrace {}. {} -->\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>{} · {}</title>\n"
        "<meta property=\"og:image\" content=\"poster.png\">\n<link rel=\"stylesheet\" href=\"../../site.css\">\n"
        "<script type=\"module\" src=\"../../retrace.js\"></script>\n</head>\n<body class=\"intro\">\n"
        "<nav><a href=\"../../\">All intros</a></nav>\n<h1>{}</h1>\n<p class=\"where\">{}</p>\n"
        "<retrace-player src=\"intro.img\" poster=\"poster.png\"{} autoplay autofocus></retrace-player>\n",
        kVersion, kLicenceLine, escapeHtml(e.name), escapeHtml(options.title), escapeHtml(e.name),
        escapeHtml(e.intro->where), notice.empty() ? std::string() : fmt::format(" notice=\"{}\"", escapeHtml(notice)));
    page += fmt::format("<p class=\"downloads\">Download: <a href=\"intro.img\" download=\"{}.img\">the content image</a>",
                        escapeHtml(e.slug));
    if (options.bundles) {
        page += fmt::format(" · <a href=\"{0}.intro\" download>a player that carries it</a> ({1}, runs by itself)",
                            e.slug, kBundleSystem);
    }
    if (options.videos) page += fmt::format(" · <a href=\"{}.mp4\">a video of the show</a>", e.slug);
    page += "</p>\n<h2>What it holds</h2>\n<table>\n";
    for (const auto& [label, text] : authoring::infoRows(image)) {
        page += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", escapeHtml(label), escapeHtml(text));
    }
    page += fmt::format("<tr><th>length</th><td>{}{}</td></tr>\n</table>\n", lengthText(e),
                        e.frames ? " for one pass of the scroll text" : "");
    page += fmt::format("<h2>Scroll text</h2>\n<pre class=\"script\">{}</pre>\n",
                        escapeHtml(authoring::scriptToText(view.scrollScript(), view.scrollSpeed())));
    page += fmt::format("<h2>End screen</h2>\n<pre class=\"end-screen\">{}</pre>\n</body>\n</html>\n",
                        endScreenHtml(view.endScreen(), std::min<unsigned>(view.endScreenLength(), 4000)));
    return page;
}

// The card's facts and the search text, from the image itself (cheap).
void describe(Entry& e, ImageSpan image, bool sharesFile) {
    const auto facts = authoring::imageFacts(image);
    // An archive's name tells its intro, unless it holds several.
    e.name = outputStem(e.intro->image.file);
    if (sharesFile && !e.intro->image.member.empty()) e.name += " · " + outputStem(e.intro->image.member);
    e.words = facts["firstWords"].get<std::string>();
    e.broken = facts["limitsBroken"].get<std::size_t>();
    e.effects = fmt::format("{} in, {} out", facts["effects"]["intro"].get<std::string>(),
                            facts["effects"]["outro"].get<std::string>());
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    const player::content::ContentImage view(std::span<std::uint8_t, player::content::kImageSize>(copy.data(), copy.size()));
    e.searchText = fmt::format("{}\n{}\n{}\n{}", e.name, e.intro->where,
                               authoring::firstWords(view.scrollScript(), std::size_t(-1)),
                               authoring::endScreenLines(view.endScreen(), std::min<unsigned>(view.endScreenLength(), 4000), false));
}

// One pass of the script, as the recording plans it.
void measure(Entry& e, ImageSpan image) {
    try {
        const auto plan = record::planRecording(image, {});
        e.passEnds = plan.restarts > 0;
        e.frames = plan.escAfter ? *plan.escAfter + 1 : plan.showFrames;
    } catch (const InputError&) {
        e.frames.reset();
    }
}

class SiteWriter {
public:
    SiteWriter(std::vector<SiteIntro> intros, const std::vector<SiteUnreadable>& unreadable, fs::path output,
               const SiteOptions& options)
        : intros_(std::move(intros)), unreadable_(unreadable), root_(std::move(output)), options_(options) {}

    SiteReport run() {
        checkFolder();
        player_ = builtinWebPlayer();
        if (!player_) {
            throw InputError(
                "web: this retrace was built without the web player (no wasm32 toolchain at build time: "
                "run scripts/install-deps and build again)");
        }
        readManifest();
        assignSlugs();
        fs::create_directories(root_ / kIntros);
        runJobs();
        removeGone();
        writeRoot();
        report_.intros = entries_.size();
        for (const auto& e : entries_) {
            (e.written ? report_.written : report_.unchanged) += 1;
            if (!e.note.empty()) report_.notes.push_back(e.note);
        }
        return report_;
    }

private:
    // A new folder (its parent must exist), an empty one, or one with our manifest.
    void checkFolder() {
        const fs::path target = resolveOutput(root_);
        std::error_code ec;
        if (!fs::exists(target, ec)) {
            if (!fs::create_directory(target, ec) || ec) {
                throw InputError(fmt::format("{}: cannot make the folder: {}", root_.string(), ec.message()));
            }
        } else if (!fs::is_directory(target, ec)) {
            throw InputError(fmt::format("{}: not a folder; a collection makes a site: give a folder (-o site/)",
                                         root_.string()));
        } else if (!fs::exists(target / kManifest, ec) && !fs::is_empty(target, ec)) {
            throw InputError(fmt::format("{}: a folder that holds no site of retrace's; give a new or empty folder",
                                         root_.string()));
        }
        root_ = target;
    }

    void readManifest() {
        const std::string text = readText(root_ / kManifest);
        if (text.empty()) return;
        try {
            const auto manifest = json::parse(text);
            for (const auto& [slug, value] : manifest.at("intros").items()) {
                if (!validSlug(slug)) continue;  // never a path of ours
                old_[slug] = value;
            }
        } catch (const json::exception&) {
            report_.notes.push_back(fmt::format("{}: not readable: every intro's folder was written again",
                                                (root_ / kManifest).string()));
            old_.clear();
        }
    }

    // Sorted by place; two places with one slug both get their place's hash, so that neither
    // depends on the order they were found in.
    void assignSlugs() {
        std::ranges::sort(intros_, {}, &SiteIntro::where);
        std::map<std::string, int> uses;
        std::vector<std::string> slugs;
        for (const auto& intro : intros_) {
            ++perFile_[intro.image.file];
            slugs.push_back(siteSlug(intro.where));
            ++uses[slugs.back()];
        }
        entries_.resize(intros_.size());
        for (std::size_t i = 0; i < intros_.size(); ++i) {
            auto& e = entries_[i];
            e.intro = &intros_[i];
            e.slug = uses[slugs[i]] > 1 ? fmt::format("{}-{:08x}", slugs[i], fnv1a(intros_[i].where) & 0xFFFFFFFFu)
                                        : slugs[i];
            e.key = fmt::format("{:016x} {} poster {} bundle {} video {}", fnv1a(intros_[i].image.bytes), kVersion,
                                options_.posterFrame ? std::to_string(*options_.posterFrame) : "picture",
                                options_.bundles ? 1 : 0, options_.videos ? 1 : 0);
        }
    }

    void runJobs() {
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::size_t done = 0;
        std::exception_ptr failure;
        const auto work = [&] {
            for (;;) {
                const std::size_t i = next++;
                if (i >= entries_.size()) return;
                try {
                    writeIntro(entries_[i]);
                } catch (...) {
                    const std::scoped_lock guard(lock);
                    if (!failure) failure = std::current_exception();
                    next = entries_.size();
                    return;
                }
                const std::scoped_lock guard(lock);
                ++done;
                if (options_.progress) options_.progress(done, entries_.size(), entries_[i].intro->where);
            }
        };
        const unsigned jobs = std::max(1u, std::min<unsigned>(options_.jobs, static_cast<unsigned>(entries_.size())));
        {
            std::vector<std::jthread> threads;
            for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
            work();
        }
        if (failure) std::rethrow_exception(failure);
    }

    void writeIntro(Entry& e) {
        const ImageSpan image(e.intro->image.bytes.data(), e.intro->image.bytes.size());
        describe(e, image, perFile_.at(e.intro->image.file) > 1);
        const fs::path folder = root_ / kIntros / e.slug;
        const auto old = old_.find(e.slug);
        const bool same = old != old_.end() && old->second.value("key", "") == e.key && haveFiles(folder);
        if (same && old->second.contains("frames") && old->second["frames"].is_number_unsigned()) {
            e.frames = old->second["frames"].get<std::uint64_t>();
            e.passEnds = old->second.value("passEnds", true);
        } else {
            measure(e, image);
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder.string(), ec.message()));
        const std::string notice = limitsNotice(image);
        e.written = writeIfChanged(folder / "index.html", introPage(e, image, options_, notice));
        e.written = writeIfChanged(folder / "intro.img", image) || e.written;
        if (same) return;
        e.written = true;
        std::vector<std::uint8_t> poster;
        try {
            poster = record::posterPng(image, options_.posterFrame);
        } catch (const InputError& error) {
            e.note = fmt::format("{}: {}: its picture is its poster", e.intro->where, error.what());
            poster = record::posterPng(image, std::nullopt);
        }
        writeIfChanged(folder / "poster.png", poster);
        record::writeThumbnail(image, kThumbnailWidth, (folder / "thumb.png").string(), "");
        const fs::path bundle = folder / (e.slug + ".intro");
        if (options_.bundles) {
            writeBundle(image, bundle);
        } else {
            removeFile(bundle);
        }
        const fs::path video = folder / (e.slug + ".mp4");
        if (options_.videos) {
            record::RecordRequest request;
            request.out = video.string();
            request.quiet = true;
            request.notes = false;
            record::record(image, request);
        } else {
            removeFile(video);
        }
    }

    [[nodiscard]] bool haveFiles(const fs::path& folder) const {
        std::error_code ec;
        const auto has = [&](const std::string& name) { return fs::is_regular_file(folder / name, ec); };
        const auto slug = folder.filename().string();
        return has("poster.png") && has("thumb.png") && (!options_.bundles || has(slug + ".intro")) &&
               (!options_.videos || has(slug + ".mp4"));
    }

    // The folders of intros the earlier run wrote and this one does not.
    void removeGone() {
        std::set<std::string> now;
        for (const auto& e : entries_) now.insert(e.slug);
        for (const auto& [slug, value] : old_) {
            if (now.contains(slug)) continue;
            std::error_code ec;
            fs::remove_all(root_ / kIntros / slug, ec);
            if (ec) throw InputError(fmt::format("{}: cannot remove: {}", (root_ / kIntros / slug).string(), ec.message()));
            ++report_.removed;
        }
    }

    void writeRoot() {
        writeIfChanged(root_ / "retrace.wasm", player_->wasm);
        writeIfChanged(root_ / "retrace.js", player_->module);
        writeIfChanged(root_ / "site.js", kSiteScript);
        writeIfChanged(root_ / "site.css", kSiteStyle);
        writeIfChanged(root_ / "search.js", searchScript());
        writeIfChanged(root_ / "index.html", indexPage());
        json manifest{{"generator", fmt::format("retrace {}", kVersion)}, {"intros", json::object()}};
        for (const auto& e : entries_) {
            json entry{{"where", e.intro->where}, {"key", e.key}, {"passEnds", e.passEnds}};
            if (e.frames) entry["frames"] = *e.frames;
            manifest["intros"][e.slug] = entry;
        }
        writeIfChanged(root_ / kManifest, manifest.dump(1) + "\n");
    }

    // Every intro's text for the search, loaded by the index on the first search: a script
    // rather than JSON, so that it loads from disk (file:) as well as from a server.
    [[nodiscard]] std::string searchScript() const {
        json rows = json::array();
        for (const auto& e : entries_) rows.push_back(json::array({e.slug, e.searchText}));
        return "retraceSearch(" + rows.dump(-1, ' ', false, json::error_handler_t::replace) + ");\n";
    }

    [[nodiscard]] std::string indexPage() const {
        std::string page = fmt::format(
            "<!doctype html>\n<!-- Made by retrace {}. {} -->\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>{}</title>\n"
            "<link rel=\"stylesheet\" href=\"site.css\">\n<script src=\"site.js\" defer></script>\n</head>\n"
            "<body class=\"index\">\n<header>\n<h1>{}</h1>\n"
            "<input id=\"search\" type=\"search\" placeholder=\"Search every scroll text and end screen\" "
            "aria-label=\"Search every scroll text and end screen\" autocomplete=\"off\">\n"
            "<label>Sort <select id=\"sort\"><option value=\"name\">by name</option>"
            "<option value=\"where\">by place</option><option value=\"length\">by length</option></select></label>\n"
            "<p id=\"count\" aria-live=\"polite\">{} intro{}</p>\n</header>\n<ol id=\"cards\">\n",
            kVersion, kLicenceLine, escapeHtml(options_.title), escapeHtml(options_.title), entries_.size(),
            entries_.size() == 1 ? "" : "s");
        for (const auto& e : entries_) {
            page += fmt::format(
                "<li data-l=\"{1}\"{2}><a href=\"intro/{0}/\"><img src=\"intro/{0}/thumb.png\" "
                "loading=\"lazy\" alt=\"\"><b>{3}</b><i>{4}</i><q>{5}</q><small>{6} · {7}{8}</small></a></li>\n",
                e.slug, e.frames ? std::to_string(*e.frames) : "", e.broken > 0 ? " class=\"broken\"" : "",
                escapeHtml(e.name), escapeHtml(e.intro->where), escapeHtml(e.words), lengthText(e), e.effects,
                e.broken > 0 ? fmt::format(" · breaks {} limit{}", e.broken, e.broken == 1 ? "" : "s") : "");
        }
        page += "</ol>\n";
        if (!unreadable_.empty()) {
            page += fmt::format("<section id=\"unreadable\">\n<h2>{} file{} could not be read</h2>\n<ul>\n",
                                unreadable_.size(), unreadable_.size() == 1 ? "" : "s");
            for (const auto& u : unreadable_) {
                page += fmt::format("<li><code>{}</code>: {}</li>\n", escapeHtml(u.where), escapeHtml(u.message));
            }
            page += "</ul>\n</section>\n";
        }
        page += "</body>\n</html>\n";
        return page;
    }

    std::vector<SiteIntro> intros_;
    const std::vector<SiteUnreadable>& unreadable_;
    fs::path root_;
    const SiteOptions& options_;
    std::optional<WebPlayerFiles> player_;
    std::map<std::string, json> old_;
    std::map<std::string, int> perFile_;  // intros found in each file
    std::vector<Entry> entries_;
    SiteReport report_;
};

}  // namespace

std::string siteSlug(std::string_view where) {
    std::string slug;
    for (const char c : where) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            slug += lower;
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    if (slug.size() > kMaxSlug) {
        // The end tells intros apart more often than the start (DISK1.ZIP:INTRO.EXE).
        slug = slug.substr(slug.size() - kMaxSlug);
        const auto dash = slug.find('-');
        if (dash != std::string::npos && dash + 1 < slug.size()) slug.erase(0, dash + 1);
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    while (!slug.empty() && slug.front() == '-') slug.erase(0, 1);
    return slug.empty() ? std::string("intro") : slug;
}

SiteReport writeSite(std::vector<SiteIntro> intros, const std::vector<SiteUnreadable>& unreadable,
                     const std::filesystem::path& output, const SiteOptions& options) {
    return SiteWriter(std::move(intros), unreadable, output, options).run();
}

}  // namespace retrace::host
