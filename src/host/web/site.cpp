/*
 * Builds or updates a static site from a collection of intros, with one folder per intro under
 * intro/ and shared files at the root. The constructor checks the output folder, loads the
 * built-in web player, reads the earlier run's manifest and starts the worker threads. add()
 * queues each intro. Each worker takes an intro, writes its page and image, rebuilds its costly
 * files only when its key changed, then frees the image bytes. finish() waits for the queue to
 * drain, joins the workers, removes folders of intros that are gone, and writes the index, search
 * script, assets and manifest. Everything the threads share is guarded by one mutex and one
 * condition variable, and add() calls must come before finish().
 */
#include "host/web/site.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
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

// The manifest's file name: checkFolder accepts a non-empty folder only when it holds this file,
// readManifest reads it and writeRoot writes it.
constexpr std::string_view kManifest = "retrace-site.json";
constexpr std::string_view kIntros = "intro";
// siteSlug cuts names to this length; validSlug allows 9 more for the "-" and 8 hex digits that
// add() appends when two places give the same slug.
constexpr std::size_t kMaxSlug = 64;
constexpr int kThumbnailWidth = 320;

#if defined(__x86_64__)
// Named in each intro page's bundle download link, chosen by the architecture being compiled for.
constexpr std::string_view kBundleSystem = "Linux on x86-64";
#elif defined(__aarch64__)
constexpr std::string_view kBundleSystem = "Linux on ARM64";
#else
constexpr std::string_view kBundleSystem = "Linux";
#endif

// 64-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the prime. Passing an
// earlier result as `hash` continues that hash over more bytes.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const auto b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
    return hash;
}

// Hashes the text's bytes as they are; add() uses it for the image key and the slug suffix.
std::uint64_t fnv1a(std::string_view text) {
    return fnv1a({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Guards slugs read from the manifest, because removeGone deletes root/intro/SLUG recursively.
// Only a-z, 0-9 and '-' pass, so no slash or dot can reach that path. An empty slug is refused, so
// the intro folder itself can never be named.
bool validSlug(std::string_view slug) {
    return !slug.empty() && slug.size() <= kMaxSlug + 9 &&
           std::ranges::all_of(slug, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// An empty string stands for both a missing file and an empty one; readManifest treats both as
// having no manifest.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file when its bytes differ from what is there; says whether it wrote.
bool writeIfChanged(const fs::path& path, std::string_view bytes, mode_t mode = 0666) {
    std::error_code ec;
    // The size is compared first, so the file is read only when the sizes match. Any error leaves
    // ec set and makes the test fail, so the file is written.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() && readText(path) == bytes) return false;
    // If write throws, commit is never reached.
    AtomicFile file(path, mode);
    file.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    file.commit();
    return true;
}

bool writeIfChanged(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return writeIfChanged(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Removing a file that does not exist is not an error for std::filesystem::remove; any other
// failure throws InputError.
void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw InputError(fmt::format("{}: cannot remove: {}", path.string(), ec.message()));
}

// Rounds to the nearest second: 125.6 becomes 126, shown as "2:06".
std::string minutes(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// The end screen as HTML text in its colours: a span for each run of one attribute.
std::string endScreenHtml(std::span<const std::uint8_t> screen, unsigned shown) {
    std::string out;
    // The screen holds rows of 160 bytes, 80 cells of character then attribute. Rows run while
    // their start is below `shown`, so 4000 bytes give 25 rows. Cells past `shown` are padded with
    // a space in attribute 0x07.
    for (unsigned r = 0; r * 160 < shown; ++r) {
        // Reset for each row, so each row opens its own span and closes it at the row's end; spans
        // never cross a line break.
        int open = -1;
        for (unsigned c = 0; c < 80; ++c) {
            const unsigned cell = r * 160 + c * 2;
            const std::uint8_t ch = cell < shown ? screen[cell] : ' ';
            const std::uint8_t attr = cell + 1 < shown ? screen[cell + 1] : 0x07;
            if (attr != open) {
                if (open >= 0) out += "</span>";
                // The class takes the low nibble as f, bits 4 to 6 as b, and adds k when bit 7 is
                // set.
                out += fmt::format("<span class=\"f{} b{}{}\">", attr & 15, attr >> 4 & 7, (attr & 0x80) != 0 ? " k" : "");
                open = attr;
            }
            std::string glyph;
            // The byte goes to its shown code point, then to UTF-8, then is HTML-escaped.
            appendUtf8(glyph, cp437Shown(ch));
            out += escapeHtml(glyph);
        }
        out += "</span>\n";
    }
    return out;
}

// What the site knows of one intro: its card, its search text, and whether its folder is new.
struct Entry {
    SiteIntro intro;
    std::string slug;
    // Compared with the manifest's key; when they match and haveFiles agrees, the poster,
    // thumbnail, bundle and video are not made again.
    std::string key;  // what the folder's costly files were made from
    std::string words;
    std::string effects;
    // The number of limits the image breaks, taken from imageFacts. It marks the card and adds a
    // "breaks N limits" note to it.
    std::size_t broken = 0;
    std::optional<std::uint64_t> frames;  // one pass of the script, to the automatic Esc
    bool passEnds = true;                 // false: no restart within the most a recording runs
    std::string searchText;
    // True when any file in the intro's folder changed during this run; finish() counts it as
    // written or unchanged.
    bool written = false;
    // A line for the report, set when the asked poster frame failed and the picture was used
    // instead.
    std::string note;
};

// With no measured length this gives "length unknown". When the pass never ends within the
// recording limit, the time is prefixed with "over", as in "over 2:06".
std::string lengthText(const Entry& e) {
    if (!e.frames) return "length unknown";
    const double seconds = static_cast<double>(*e.frames) / record::kDisplayRate;
    return e.passEnds ? minutes(seconds) : fmt::format("over {}", minutes(seconds));
}

// A read-only view of an image, for the content image's accessors (which take mutable bytes).
struct ImageView {
    std::vector<std::uint8_t> bytes;
    player::content::ContentImage image;
    explicit ImageView(ImageSpan in)
        : bytes(in.begin(), in.end()),
          image(std::span<std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size())) {}
};

// The page lives at intro/SLUG/index.html, so shared files are reached through ../../ and the
// intro's own files by bare name. The notice attribute is written only when limitsNotice gave
// text. The end screen is capped at 4000 bytes.
std::string introPage(const Entry& e, ImageSpan image, const ImageView& view, const SiteOptions& options,
                      std::string_view notice) {
    std::string page = pageStart(fmt::format("{} · {}", e.intro.name, options.title),
                                 "<meta property=\"og:image\" content=\"poster.png\">\n"
                                 "<link rel=\"stylesheet\" href=\"../../site.css\">\n"
                                 "<script type=\"module\" src=\"../../retrace.js\"></script>\n",
                                 "intro");
    page += fmt::format(
        "<nav><a href=\"../../\">All intros</a></nav>\n<h1>{}</h1>\n<p class=\"where\">{}</p>\n"
        "<retrace-player src=\"intro.img\" poster=\"poster.png\"{} autoplay autofocus></retrace-player>\n",
        escapeHtml(e.intro.name), escapeHtml(e.intro.where),
        notice.empty() ? std::string() : fmt::format(" notice=\"{}\"", escapeHtml(notice)));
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
                        escapeHtml(authoring::scriptToText(view.image.scrollScript(), view.image.scrollSpeed())));
    page += fmt::format("<h2>End screen</h2>\n<pre class=\"end-screen\">{}</pre>\n</body>\n</html>\n",
                        endScreenHtml(view.image.endScreen(), std::min<unsigned>(view.image.endScreenLength(), 4000)));
    return page;
}

// The card's facts and the search text, from the image itself (cheap).
void describe(Entry& e, ImageSpan image, const ImageView& view) {
    const auto facts = authoring::imageFacts(image);
    e.words = facts["firstWords"].get<std::string>();
    e.broken = facts["limitsBroken"].get<std::size_t>();
    e.effects = fmt::format("{} in, {} out", facts["effects"]["intro"].get<std::string>(),
                            facts["effects"]["outro"].get<std::string>());
    e.searchText = fmt::format(
        "{}\n{}\n{}\n{}", e.intro.name, e.intro.where, authoring::firstWords(view.image.scrollScript(), std::size_t(-1)),
        authoring::endScreenLines(view.image.endScreen(), std::min<unsigned>(view.image.endScreenLength(), 4000), false));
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

}  // namespace

// The site's state: the folder, what the earlier run wrote, the intros so far and the workers
// that write their folders while the collection is still being read.
struct SiteWriter::State {
    fs::path root;
    SiteOptions options;
    std::optional<WebPlayerFiles> player;
    // Filled only in the constructor, before any worker starts. Workers later read it without the
    // lock.
    std::map<std::string, json> old;  // the earlier run's intros, by slug
    bool madeRoot = false;

    std::mutex lock;
    std::condition_variable changed;
    // A deque keeps earlier elements in place when emplace_back adds one, so the pointers in queue
    // stay valid.
    std::deque<Entry> entries;   // stable: workers hold them by reference
    std::deque<Entry*> queue;    // added, not yet taken by a worker
    // Every slug given out so far. add() checks it for clashes, and removeGone uses it to tell
    // which old folders are still in use.
    std::set<std::string> slugs;
    // Intros finished so far, passed to the progress callback.
    std::size_t done = 0;
    bool closing = false;
    // The first exception any worker threw. add() and finish() rethrow it, and later failures are
    // dropped.
    std::exception_ptr failure;
    std::vector<std::jthread> workers;
    SiteReport report;

    void checkFolder();
    void readManifest();
    void work();
    void writeIntro(Entry& e);
    [[nodiscard]] bool haveFiles(const fs::path& folder) const;
    void removeGone();
    void writeRoot(const std::vector<SiteUnreadable>& unreadable);
    [[nodiscard]] std::string searchScript() const;
    [[nodiscard]] std::string indexPage(const std::vector<const Entry*>& sorted,
                                        const std::vector<SiteUnreadable>& unreadable) const;
};

// The folder is checked and the player loaded before any thread starts. The manifest is read
// before the workers start, because they read `old` unlocked. Workers capture the State by
// reference, which works because unique_ptr keeps its address fixed.
SiteWriter::SiteWriter(const std::filesystem::path& output, SiteOptions options) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.root = output;
    s.options = std::move(options);
    s.checkFolder();
    s.player = builtinWebPlayer();
    if (!s.player) {
        throw InputError(
            "web: this retrace was built without the web player (no wasm32 toolchain at build time: "
            "run scripts/install-deps and build again)");
    }
    s.readManifest();
    const unsigned jobs = std::max(1u, s.options.jobs);
    for (unsigned j = 0; j < jobs; ++j) s.workers.emplace_back([&s] { s.work(); });
}

// Clearing the queue makes each worker return after the intro it is writing. Clearing workers
// joins the jthreads, and the index and manifest are left untouched.
SiteWriter::~SiteWriter() {
    {
        const std::scoped_lock guard(state_->lock);
        state_->closing = true;
        state_->queue.clear();
    }
    state_->changed.notify_all();
    state_->workers.clear();  // joins
}

// Backpressure: with jobs = 3, add() waits once 6 intros are queued, so at most 6 queued and 3 in
// progress hold their images.
void SiteWriter::add(SiteIntro intro) {
    auto& s = *state_;
    std::unique_lock guard(s.lock);
    // A few intros wait for each worker, no more: the collection is read as fast as it is written.
    s.changed.wait(guard, [&s] { return s.queue.size() < 2 * s.workers.size() || s.failure; });
    if (s.failure) std::rethrow_exception(s.failure);
    // The intro/ folder is made on the first add, under the lock, so a run that adds nothing
    // creates nothing.
    if (!s.madeRoot) {
        std::error_code ec;
        fs::create_directories(s.root / kIntros, ec);
        if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", s.root.string(), ec.message()));
        s.madeRoot = true;
    }
    auto& e = s.entries.emplace_back();
    e.intro = std::move(intro);
    // A place whose name an earlier one took gets its place's hash too.
    e.slug = siteSlug(e.intro.where);
    // Places like "a/b" and "a-b" both give "a-b". The later one becomes "a-b-" followed by the
    // low 32 bits of its place's hash as 8 hex digits.
    if (s.slugs.contains(e.slug)) e.slug += fmt::format("-{:08x}", fnv1a(e.intro.where) & 0xFFFFFFFFu);
    s.slugs.insert(e.slug);
    // Anything that changes the costly files changes the key: the image's hash, the program
    // version, the poster choice and the bundle and video options.
    e.key = fmt::format("{:016x} {} poster {} bundle {} video {}", fnv1a(e.intro.image.bytes), kVersion,
                        s.options.posterFrame ? std::to_string(*s.options.posterFrame) : "picture",
                        s.options.bundles ? 1 : 0, s.options.videos ? 1 : 0);
    // Queued only once every field is set, and while still under the lock, so a worker never sees
    // a half-built entry.
    s.queue.push_back(&e);
    guard.unlock();
    s.changed.notify_all();
}

SiteReport SiteWriter::finish(const std::vector<SiteUnreadable>& unreadable) {
    auto& s = *state_;
    {
        std::unique_lock guard(s.lock);
        // Waits only until every intro has been taken; the join below waits for those still being
        // written.
        s.changed.wait(guard, [&s] { return s.queue.empty() || s.failure; });
        s.closing = true;
    }
    s.changed.notify_all();
    s.workers.clear();  // joins: the last intros are written
    if (s.failure) std::rethrow_exception(s.failure);
    if (s.entries.empty()) throw InputError("web: no content image to make a site of");
    // Old folders are removed before the root is written, so the manifest written next lists only
    // intros that still have folders.
    s.removeGone();
    s.writeRoot(unreadable);
    s.report.intros = s.entries.size();
    for (const auto& e : s.entries) {
        (e.written ? s.report.written : s.report.unchanged) += 1;
        if (!e.note.empty()) s.report.notes.push_back(e.note);
    }
    return s.report;
}

// A new folder (its parent must exist), an empty one, or one with our manifest.
void SiteWriter::State::checkFolder() {
    // "site/" has an empty filename, so its parent "site" is the name used.
    fs::path named = root;
    if (!named.has_filename()) named = named.parent_path();  // "site/"
    const fs::path target = resolveOutput(named);
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        // A bare name has an empty parent, so the current directory is checked instead.
        if (!fs::is_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec)) {
            throw InputError(fmt::format("{}: its folder does not exist", root.string()));
        }
    } else if (!fs::is_directory(target, ec)) {
        throw InputError(fmt::format("{}: not a folder; a collection makes a site: give a folder (-o site/)",
                                     root.string()));
    } else if (!fs::exists(target / kManifest, ec) && !fs::is_empty(target, ec)) {
        throw InputError(fmt::format(
            "{}: a folder that holds no collection site of retrace's; give a new or empty folder", root.string()));
    }
    root = target;
}

void SiteWriter::State::readManifest() {
    // A missing or empty manifest leaves `old` empty, so every intro is treated as new.
    const std::string text = readText(root / kManifest);
    if (text.empty()) return;
    try {
        const auto manifest = json::parse(text);
        for (const auto& [slug, value] : manifest.at("intros").items()) {
            // Entries with a bad slug or a non-object value are dropped one by one, and the rest
            // are kept.
            if (!validSlug(slug) || !value.is_object()) continue;  // never a path of ours
            old[slug] = value;
        }
    } catch (const json::exception&) {
        report.notes.push_back(fmt::format("{}: not readable: every intro's folder was written again",
                                           (root / kManifest).string()));
        old.clear();
    }
}

void SiteWriter::State::work() {
    for (;;) {
        Entry* e = nullptr;
        {
            std::unique_lock guard(lock);
            // Returns only when closing and nothing is left. Entries queued before closing are
            // still taken, although the destructor clears them first.
            changed.wait(guard, [this] { return !queue.empty() || closing; });
            if (queue.empty()) return;
            e = queue.front();
            queue.pop_front();
        }
        // Wakes add(), which waits for the queue to shrink.
        changed.notify_all();
        try {
            writeIntro(*e);
        } catch (...) {
            const std::scoped_lock guard(lock);
            if (!failure) failure = std::current_exception();
            queue.clear();
            changed.notify_all();
            return;
        }
        // The card and the search need the text, not the image (`= {}` would keep its capacity).
        e->intro.image.bytes = std::vector<std::uint8_t>();
        const std::scoped_lock guard(lock);
        ++done;
        // Called under the lock, so calls never overlap. The total is the number of entries added
        // so far, which may still grow.
        if (options.progress) options.progress(done, entries.size(), e->intro.where);
    }
}

void SiteWriter::State::writeIntro(Entry& e) {
    const ImageSpan image(e.intro.image.bytes.data(), e.intro.image.bytes.size());
    const ImageView view(image);
    describe(e, image, view);
    const fs::path folder = root / kIntros / e.slug;
    const auto earlier = old.find(e.slug);
    // `same` also needs the costly files present, so a deleted poster or video makes the folder be
    // rebuilt.
    const bool same = earlier != old.end() && earlier->second.value("key", "") == e.key && haveFiles(folder);
    // The stored length is reused only for a matching key; otherwise measure plans the recording
    // again.
    if (same && earlier->second.contains("frames") && earlier->second["frames"].is_number_unsigned()) {
        e.frames = earlier->second["frames"].get<std::uint64_t>();
        e.passEnds = earlier->second.value("passEnds", true);
    } else {
        measure(e, image);
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder.string(), ec.message()));
    const std::string notice = limitsNotice(image);
    e.written = writeIfChanged(folder / "index.html", introPage(e, image, view, options, notice));
    // The write comes first in the ||, so the image is still written when the page already set
    // `written`.
    e.written = writeIfChanged(folder / "intro.img", image) || e.written;
    // The page and image are handled above on every run, through writeIfChanged. Everything after
    // this line runs only when the key changed or a file is missing.
    if (same) return;
    e.written = true;
    std::vector<std::uint8_t> poster;
    try {
        poster = record::posterPng(image, options.posterFrame);
    } catch (const InputError& error) {
        e.note = fmt::format("{}: {}: its picture is its poster", e.intro.where, error.what());
        // Falls back to the picture. If this call also throws, the exception goes to work() and
        // becomes the run's failure.
        poster = record::posterPng(image, std::nullopt);
    }
    writeIfChanged(folder / "poster.png", poster);
    record::writeThumbnail(image, kThumbnailWidth, (folder / "thumb.png").string(), "");
    const fs::path bundle = folder / (e.slug + ".intro");
    if (options.bundles) {
        writeBundle(image, bundle);
    } else {
        // A bundle or video left from a run with the option on is removed when the option is now
        // off.
        removeFile(bundle);
    }
    const fs::path video = folder / (e.slug + ".mp4");
    if (options.videos) {
        record::RecordRequest request;
        request.out = video.string();
        request.quiet = true;
        request.notes = false;
        record::record(image, request);
    } else {
        removeFile(video);
    }
}

// index.html and intro.img are not checked, because writeIntro writes them again on every run.
bool SiteWriter::State::haveFiles(const fs::path& folder) const {
    std::error_code ec;
    const auto has = [&](const std::string& name) { return fs::is_regular_file(folder / name, ec); };
    const auto slug = folder.filename().string();
    return has("poster.png") && has("thumb.png") && (!options.bundles || has(slug + ".intro")) &&
           (!options.videos || has(slug + ".mp4"));
}

// The folders of intros the earlier run wrote and this one does not.
void SiteWriter::State::removeGone() {
    // Only slugs from the earlier manifest are removed. A folder with no manifest entry is left
    // alone.
    for (const auto& [slug, value] : old) {
        if (slugs.contains(slug)) continue;
        std::error_code ec;
        fs::remove_all(root / kIntros / slug, ec);
        if (ec) throw InputError(fmt::format("{}: cannot remove: {}", (root / kIntros / slug).string(), ec.message()));
        ++report.removed;
    }
}

void SiteWriter::State::writeRoot(const std::vector<SiteUnreadable>& unreadable) {
    // Cards in the order of their places, whatever order the workers finished in.
    std::vector<const Entry*> sorted;
    for (const auto& e : entries) sorted.push_back(&e);
    // Sorted by place so the index, search.js and manifest come out the same whatever order the
    // workers finished in, and writeIfChanged can then leave them untouched.
    std::ranges::sort(sorted, [](const Entry* a, const Entry* b) { return a->intro.where < b->intro.where; });
    writeIfChanged(root / "retrace.wasm", player->wasm);
    writeIfChanged(root / "retrace.js", player->module);
    writeIfChanged(root / "site.js", kSiteScript);
    writeIfChanged(root / "site.css", kSiteStyle);
    json rows = json::array();
    for (const auto* e : sorted) rows.push_back(json::array({e->slug, e->searchText}));
    // A script rather than JSON, so that the search works from disk (file:) as from a server.
    writeIfChanged(root / "search.js",
                   "retraceSearch(" + rows.dump(-1, ' ', false, json::error_handler_t::replace) + ");\n");
    writeIfChanged(root / "index.html", indexPage(sorted, unreadable));
    json manifest{{"generator", fmt::format("retrace {}", kVersion)}, {"intros", json::object()}};
    for (const auto* e : sorted) {
        json entry{{"where", e->intro.where}, {"key", e->key}, {"passEnds", e->passEnds}};
        // Stored so that the next run with the same key can skip measure.
        if (e->frames) entry["frames"] = *e->frames;
        manifest["intros"][e->slug] = entry;
    }
    writeIfChanged(root / kManifest, manifest.dump(1) + "\n");
}

std::string SiteWriter::State::indexPage(const std::vector<const Entry*>& sorted,
                                         const std::vector<SiteUnreadable>& unreadable) const {
    std::string page = pageStart(
        options.title, "<link rel=\"stylesheet\" href=\"site.css\">\n<script src=\"site.js\" defer></script>\n", "index");
    page += fmt::format(
        "<header>\n<h1>{}</h1>\n"
        "<input id=\"search\" type=\"search\" placeholder=\"Search every scroll text and end screen\" "
        "aria-label=\"Search every scroll text and end screen\" autocomplete=\"off\">\n"
        "<label>Sort <select id=\"sort\"><option value=\"name\">by name</option>"
        "<option value=\"where\">by place</option><option value=\"length\">by length</option></select></label>\n"
        "<p id=\"count\" aria-live=\"polite\">{} intro{}</p>\n</header>\n<ol id=\"cards\">\n",
        escapeHtml(options.title), sorted.size(), sorted.size() == 1 ? "" : "s");
    for (const auto* e : sorted) {
        // data-l holds the frame count for sorting by length, and is empty when the length is
        // unknown.
        page += fmt::format(
            "<li data-l=\"{1}\"{2}><a href=\"intro/{0}/\"><img src=\"intro/{0}/thumb.png\" "
            "loading=\"lazy\" alt=\"\"><b>{3}</b><i>{4}</i><q>{5}</q><small>{6} · {7}{8}</small></a></li>\n",
            e->slug, e->frames ? std::to_string(*e->frames) : "", e->broken > 0 ? " class=\"broken\"" : "",
            escapeHtml(e->intro.name), escapeHtml(e->intro.where), escapeHtml(e->words), lengthText(*e), e->effects,
            e->broken > 0 ? fmt::format(" · breaks {} limit{}", e->broken, e->broken == 1 ? "" : "s") : "");
    }
    page += "</ol>\n";
    if (!unreadable.empty()) {
        page += fmt::format("<section id=\"unreadable\">\n<h2>{} file{} could not be read</h2>\n<ul>\n",
                            unreadable.size(), unreadable.size() == 1 ? "" : "s");
        for (const auto& u : unreadable) {
            page += fmt::format("<li><code>{}</code>: {}</li>\n", escapeHtml(u.where), escapeHtml(u.message));
        }
        page += "</ul>\n</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

// Example: "DISK1.ZIP:INTRO.EXE" becomes "disk1-zip-intro-exe". Each run of other characters
// becomes one '-', and none is added while the slug is still empty.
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
        // After keeping the last 64 characters, everything up to the first '-' is dropped so the
        // slug starts on a whole word. This is skipped when that '-' is the last character.
        const auto dash = slug.find('-');
        if (dash != std::string::npos && dash + 1 < slug.size()) slug.erase(0, dash + 1);
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    while (!slug.empty() && slug.front() == '-') slug.erase(0, 1);
    // A place with no letters or digits gets "intro"; a clash with another such place then gets
    // the hash suffix in add().
    return slug.empty() ? std::string("intro") : slug;
}

}  // namespace retrace::host
