#include "host/authoring/source_folder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "host/atomic_file.hpp"
#include "host/authoring/end_screen_text.hpp"
#include "host/authoring/indexed_png.hpp"
#include "host/authoring/regions.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/text_input.hpp"
#include "host/authoring/tile_orders.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"
#include "host/output_place.hpp"
#include "player/content/blank_image.hpp"

namespace retrace::host::authoring {
namespace {

namespace f = player::content::field;
using player::content::ContentImage;
using player::content::kImageSize;
namespace fs = std::filesystem;

constexpr std::string_view kPictureFile = "picture.png";
constexpr std::string_view kFontFile = "font.png";
constexpr std::string_view kScriptFile = "script.txt";
constexpr std::string_view kEndScreenFile = "endscreen.txt";

struct EffectName {
    std::uint8_t value;
    std::string_view name;
};
constexpr std::array<EffectName, 2> kStartEffects{{{1, "none"}, {2, "fade-out"}}};
constexpr std::array<EffectName, 4> kIntroEffects{{{1, "instant"}, {2, "fade-in"}, {3, "tiles"}, {4, "slide"}}};
constexpr std::array<EffectName, 4> kOutroEffects{{{1, "none"}, {2, "fade-out"}, {3, "tiles"}, {4, "slide"}}};

ContentImage viewOf(std::vector<std::uint8_t>& bytes) {
    return ContentImage(std::span<std::uint8_t, kImageSize>(bytes.data(), kImageSize));
}

// ---------------------------------------------------------------- writing TOML

std::string tomlString(std::string_view utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{:04X}", c);
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Bytes as a string of the characters U+0000..U+00FF.
std::string latin1String(std::span<const std::uint8_t> bytes) {
    std::string utf8;
    for (const auto b : bytes) appendUtf8(utf8, b);
    return tomlString(utf8);
}

std::string hexBlock(std::span<const std::uint8_t> bytes) {
    std::string out = "\"\"\"\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("{:02x}", bytes[i]);
        if (i + 1 == bytes.size() || i % 48 == 47) out += '\n';
    }
    return out + "\"\"\"";
}

std::string byteArray(std::span<const std::uint8_t> bytes, std::size_t perLine) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("{}0x{:02X},", i % perLine == 0 ? "  " : " ", bytes[i]);
        if (i % perLine == perLine - 1 || i + 1 == bytes.size()) out += '\n';
    }
    return out + "]";
}

std::string wordArray(std::span<const std::uint16_t> words, std::size_t perLine) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
        out += fmt::format("{}{},", i % perLine == 0 ? "  " : " ", words[i]);
        if (i % perLine == perLine - 1 || i + 1 == words.size()) out += '\n';
    }
    return out + "]";
}

std::string effectValue(std::span<const EffectName> names, std::uint8_t v) {
    for (const auto& e : names) {
        if (e.value == v) return tomlString(e.name);
    }
    return std::to_string(v);
}

std::string codeKey(int code) {
    if (code > 0x20 && code < 0x7F && code != '"' && code != '\\') return fmt::format("\"{}\"", static_cast<char>(code));
    return fmt::format("\"0x{:02X}\"", code);
}

// ---------------------------------------------------------------- the font grid

struct Grid {
    int first = 32;
    int x = 0;
    int y = 0;
    int cellWidth = 16;
    int cellHeight = 16;
    int columns = 20;
    int count = 0;
};

int defaultColumns(int x, int cellWidth) { return cellWidth > 0 ? std::max(1, (320 - x) / cellWidth) : 1; }
int defaultCount(const Grid& g) {
    const int rows = g.cellHeight > 0 ? std::max(1, (200 - g.y) / g.cellHeight) : 1;
    return std::min(g.columns * rows, 256 - g.first);
}

std::optional<std::uint32_t> gridOffset(const Grid& g, int code) {
    const int k = code - g.first;
    if (k < 0 || k >= g.count || g.columns <= 0) return std::nullopt;
    const long offset = (static_cast<long>(g.y) + static_cast<long>(k / g.columns) * g.cellHeight) * 320 + g.x +
                        static_cast<long>(k % g.columns) * g.cellWidth;
    return static_cast<std::uint32_t>(offset);
}


// The offsets a grid, and fold-case, give; codes outside them 0.
std::array<std::uint16_t, 256> offsetsOf(const std::optional<Grid>& grid, bool foldCase) {
    std::array<std::uint16_t, 256> out{};
    if (!grid) return out;
    for (int c = 0; c < 256; ++c) {
        if (const auto o = gridOffset(*grid, c)) out[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(*o);
    }
    if (foldCase) {
        for (int c = 'a'; c <= 'z'; ++c) {
            if (!gridOffset(*grid, c)) out[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c - 32)];
        }
    }
    return out;
}

// The grid that gives the most of these offsets, for writing them compactly.
std::optional<Grid> findGrid(const std::array<std::uint16_t, 256>& offsets, int width, int height) {
    std::optional<Grid> best;
    for (int first = 0; first < 255; ++first) {
        const int o = offsets[static_cast<std::size_t>(first)];
        const int step = offsets[static_cast<std::size_t>(first) + 1] - o;
        Grid g;
        g.first = first;
        g.x = o % 320;
        g.y = o / 320;
        g.cellWidth = step;
        if (step < 1 || g.x + step > 320) continue;
        g.columns = defaultColumns(g.x, step);
        g.cellHeight = height > 0 ? height : 1;
        if (first + g.columns < 256) {
            const int down = offsets[static_cast<std::size_t>(first + g.columns)] - o;
            if (down > 0 && down % 320 == 0) g.cellHeight = down / 320;
        }
        int matched = 0;
        while (first + matched < 256 && offsets[static_cast<std::size_t>(first + matched)] ==
                                            (static_cast<long>(g.y) + static_cast<long>(matched / g.columns) * g.cellHeight) * 320 +
                                                g.x + static_cast<long>(matched % g.columns) * g.cellWidth) {
            ++matched;
        }
        g.count = matched;
        if (matched >= 8 && (!best || matched > best->count)) best = g;
    }
    (void)width;
    return best;
}

// ---------------------------------------------------------------- the manifest

struct Patch {
    std::string_view field;
    std::size_t at = 0;
    std::span<const std::uint8_t> bytes;
};

std::string manifestText(std::vector<std::uint8_t>& bytes, const std::vector<Patch>& patches) {
    const ContentImage image = viewOf(bytes);
    std::string m;
    const auto line = [&](std::string_view key, const std::string& value, std::string_view comment = {}) {
        std::string kv = fmt::format("{} = {}", key, value);
        if (!comment.empty()) {
            const auto lastLine = kv.substr(kv.rfind('\n') == std::string::npos ? 0 : kv.rfind('\n') + 1);
            kv += std::string(lastLine.size() < 28 ? 28 - lastLine.size() : 1, ' ');
            kv += fmt::format("# {}", comment);
        }
        m += kv + "\n";
    };
    m += "# An intro's sources. `retrace pack FOLDER -o IMAGE` makes the content image; settings left\n"
         "# out take the usual start values.\n";
    auto banner = image.banner();
    std::size_t bannerLength = banner.size();
    while (bannerLength > 0 && banner[bannerLength - 1] == 0) --bannerLength;
    line("banner", latin1String(banner.first(bannerLength)), "32 bytes naming the tool; not read");

    m += "\n[effects]\n";
    line("start", effectValue(kStartEffects, image.startEffect()), "none, fade-out");
    line("intro", effectValue(kIntroEffects, image.introEffect()), "instant, fade-in, tiles, slide");
    line("outro", effectValue(kOutroEffects, image.outroEffect()), "none, fade-out, tiles, slide");
    line("intro-slide-speed", std::to_string(image.introSlideSpeed()), "scan lines a frame; divides 400");
    line("outro-slide-speed", std::to_string(image.outroSlideSpeed()), "scan lines a frame; 1..32767");
    for (const bool in : {true, false}) {
        const auto order = in ? image.tileOrderIn() : image.tileOrderOut();
        const auto name = tileOrderName(order);
        line(in ? "tiles-in" : "tiles-out", name.empty() ? byteArray(order, 16) : tomlString(name),
             in ? "rows, columns, snake, diagonal, spiral, random, or 160 codes 0xRC" : "");
    }

    m += "\n[picture]\n";
    line("file", tomlString(kPictureFile), "320x200 palette PNG; its palette is the show's");

    m += "\n[font]\n";
    line("file", tomlString(kFontFile), "320x200, in the picture's colours");
    line("width", std::to_string(image.glyphWidth()), "glyph columns");
    line("height", std::to_string(image.glyphHeight()), "glyph rows");
    std::array<std::uint16_t, 256> offsets{};
    for (int c = 0; c < 256; ++c) offsets[static_cast<std::size_t>(c)] = image.glyphOffset(static_cast<std::uint8_t>(c));
    const auto grid = findGrid(offsets, image.glyphWidth(), image.glyphHeight());
    bool foldCase = false;
    if (grid) {
        const auto plain = offsetsOf(grid, false);
        const auto folded = offsetsOf(grid, true);
        int gained = 0;
        for (int c = 'a'; c <= 'z'; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (offsets[i] == folded[i] && offsets[i] != plain[i]) ++gained;
        }
        foldCase = gained > 0;
    }
    const auto computed = offsetsOf(grid, foldCase);
    std::vector<int> singles;
    for (int c = 0; c < 256; ++c) {
        if (computed[static_cast<std::size_t>(c)] != offsets[static_cast<std::size_t>(c)]) singles.push_back(c);
    }
    if (grid && singles.size() <= 64) {
        line("first", grid->first >= 0x20 && grid->first < 0x7F ? tomlString(std::string(1, static_cast<char>(grid->first)))
                                                                  : std::to_string(grid->first),
             "glyphs of consecutive codes from here, left to right, top to bottom");
        if (grid->x != 0) line("x", std::to_string(grid->x));
        if (grid->y != 0) line("y", std::to_string(grid->y));
        if (grid->cellWidth != image.glyphWidth()) line("cell-width", std::to_string(grid->cellWidth));
        if (grid->cellHeight != image.glyphHeight()) line("cell-height", std::to_string(grid->cellHeight));
        Grid defaults = *grid;
        defaults.columns = defaultColumns(grid->x, grid->cellWidth);
        if (grid->columns != defaults.columns) line("columns", std::to_string(grid->columns));
        if (grid->count != defaultCount(defaults)) line("count", std::to_string(grid->count));
        line("fold-case", foldCase ? "true" : "false", "lower-case letters take the capitals' glyphs");
        if (!singles.empty()) {
            m += "\n[font.glyphs]                # single codes: \"A\" = offset in the sheet, or = \"B\" for B's glyph\n";
            for (const int c : singles) line(codeKey(c), std::to_string(offsets[static_cast<std::size_t>(c)]));
        }
    } else {
        line("offsets", wordArray(offsets, 16));
    }

    m += "\n[scroll]\n";
    line("script", tomlString(kScriptFile));
    line("speed", std::to_string(image.scrollSpeed()), "pixels a frame at the start");
    if (image.bandScreenOffset() % 320 == 0) {
        line("row", std::to_string(image.bandScreenOffset() / 320), "the band's top screen row");
    } else {
        line("screen-offset", std::to_string(image.bandScreenOffset()), "the band's first pixel on screen");
    }

    m += "\n[end-screen]\n";
    line("file", tomlString(kEndScreenFile), "80x25 text screen");
    line("length", std::to_string(image.endScreenLength()), "bytes put on screen, 160 a row");
    const auto exitText = image.exitFeedText();
    std::size_t pairs = 0;
    while (2 * pairs + 1 < exitText.size() && exitText[2 * pairs] == 0x0A && exitText[2 * pairs + 1] == 0x0D) ++pairs;
    const bool canonical = std::all_of(exitText.begin() + static_cast<std::ptrdiff_t>(2 * pairs), exitText.end(),
                                       [](std::uint8_t b) { return b == '$'; });
    if (canonical && 2 * pairs < exitText.size()) {
        line("line-breaks", std::to_string(pairs), "printed after it: the DOS prompt's row");
    } else {
        std::size_t length = exitText.size();
        while (length > 0 && exitText[length - 1] == '$') --length;
        line("exit-text", latin1String(exitText.first(length)), "printed at exit up to the first $");
    }

    for (const auto& p : patches) {
        m += "\n[[patch]]                    # bytes that differ from what the settings make\n";
        line("field", tomlString(p.field));
        line("at", std::to_string(p.at));
        line("bytes", hexBlock(p.bytes));
    }
    return m;
}

// ---------------------------------------------------------------- reading the manifest

class Manifest {
public:
    Manifest(const fs::path& path, std::string file) : file_(std::move(file)), folder_(path.parent_path()) {
        const auto bytes = readFile(path);
        text_.assign(bytes.begin(), bytes.end());
        try {
            root_ = toml::parse(text_, std::string_view(file_));
        } catch (const toml::parse_error& e) {
            failAt(file_, TextPos{static_cast<int>(e.source().begin.line), static_cast<int>(e.source().begin.column)},
                   e.description());
        }
    }

    [[nodiscard]] const toml::table& root() const { return root_; }

    [[noreturn]] void fail(const toml::node& n, std::string_view message) const {
        failAt(file_, TextPos{static_cast<int>(n.source().begin.line), static_cast<int>(n.source().begin.column)},
               message);
    }

    // A sub-table; an empty one when missing.
    const toml::table& table(const toml::table& parent, std::string_view key) const {
        static const toml::table kEmpty;
        const auto* n = parent.get(key);
        if (n == nullptr) return kEmpty;
        if (!n->is_table()) fail(*n, fmt::format("[{}] must be a table", key));
        return *n->as_table();
    }

    void knownKeys(const toml::table& t, std::initializer_list<std::string_view> keys, std::string_view where) const {
        for (const auto& [k, v] : t) {
            if (std::find(keys.begin(), keys.end(), k.str()) != keys.end()) continue;
            std::string known;
            for (const auto key : keys) known += fmt::format("{}{}", known.empty() ? "" : ", ", key);
            failAt(file_, TextPos{static_cast<int>(k.source().begin.line), static_cast<int>(k.source().begin.column)},
                   fmt::format("unknown setting \"{}\" in {}: known are {}", k.str(), where, known));
        }
    }

    std::int64_t integer(const toml::node& n, std::int64_t min, std::int64_t max, std::string_view what) const {
        const auto v = n.value<std::int64_t>();
        if (!n.is_integer() || !v) fail(n, fmt::format("{} must be a whole number", what));
        if (*v < min || *v > max) fail(n, fmt::format("{} must lie in {}..{}, found {}", what, min, max, *v));
        return *v;
    }

    std::int64_t integer(const toml::table& t, std::string_view key, std::int64_t min, std::int64_t max,
                         std::int64_t fallback) const {
        const auto* n = t.get(key);
        return n == nullptr ? fallback : integer(*n, min, max, key);
    }

    std::string string(const toml::node& n, std::string_view what) const {
        if (!n.is_string()) fail(n, fmt::format("{} must be a string", what));
        return **n.as_string();
    }

    // A string of characters U+0000..U+00FF taken as bytes.
    std::vector<std::uint8_t> latin1(const toml::node& n, std::size_t max, std::string_view what) const {
        const std::string s = string(n, what);
        TextReader in(s, file_);
        std::vector<std::uint8_t> out;
        while (!in.atEnd()) {
            const auto c = in.next();
            if (c > 0xFF) fail(n, fmt::format("{}: character U+{:04X} is no byte: write bytes 80h..FFh as \\u0080..\\u00FF", what, c));
            out.push_back(static_cast<std::uint8_t>(c));
        }
        if (out.size() > max) fail(n, fmt::format("{} holds at most {} bytes, found {}", what, max, out.size()));
        return out;
    }

    // A file named in the manifest, relative to its folder; nullopt when the key is missing and
    // the default file does not exist.
    std::optional<fs::path> file(const toml::table& t, std::string_view fallback) const {
        const auto* n = t.get("file");
        if (t.get("script") != nullptr) n = t.get("script");
        if (n == nullptr) {
            const fs::path p = folder_ / fallback;
            std::error_code ec;
            if (fs::exists(p, ec)) return p;
            return std::nullopt;
        }
        const fs::path name = string(*n, "a file name");
        if (name.empty() || name.is_absolute() ||
            std::any_of(name.begin(), name.end(), [](const fs::path& part) { return part == ".."; })) {
            fail(*n, "files are named relative to the manifest's folder and lie within it");
        }
        return folder_ / name;
    }

    [[nodiscard]] const std::string& name() const { return file_; }

private:
    std::string file_;
    fs::path folder_;
    std::string text_;
    toml::table root_;
};

std::uint8_t effect(const Manifest& m, const toml::table& t, std::string_view key, std::span<const EffectName> names,
                    std::uint8_t fallback) {
    const auto* n = t.get(key);
    if (n == nullptr) return fallback;
    if (n->is_integer()) return static_cast<std::uint8_t>(m.integer(*n, 0, 255, key));
    const std::string s = m.string(*n, key);
    std::string known;
    for (const auto& e : names) {
        if (e.name == s) return e.value;
        known += fmt::format("{}{}", known.empty() ? "" : ", ", e.name);
    }
    m.fail(*n, fmt::format("unknown {} effect \"{}\": known are {} (or a number)", key, s, known));
}

TileOrder tileOrder(const Manifest& m, const toml::table& t, std::string_view key, const TileOrder& fallback) {
    const auto* n = t.get(key);
    if (n == nullptr) return fallback;
    if (n->is_string()) {
        const std::string s = m.string(*n, key);
        if (const auto order = tileOrderByName(s)) return *order;
        m.fail(*n, fmt::format("unknown tile order \"{}\": known are rows, columns, snake, diagonal, spiral, random, "
                               "or an array of 160 tile codes",
                               s));
    }
    const auto* a = n->as_array();
    if (a == nullptr || a->size() != 160) m.fail(*n, fmt::format("{} must be a name or an array of 160 tile codes", key));
    TileOrder order{};
    for (std::size_t i = 0; i < 160; ++i) order[i] = static_cast<std::uint8_t>(m.integer(*a->get(i), 0, 255, "a tile code"));
    return order;
}

std::vector<std::uint8_t> hexBytes(const Manifest& m, const toml::node& n) {
    const std::string s = m.string(n, "bytes");
    std::vector<std::uint8_t> out;
    int pending = -1;
    for (const char c : s) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) m.fail(n, fmt::format("bytes: \"{}\" is no hexadecimal digit", c));
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending << 4 | v));
            pending = -1;
        }
    }
    if (pending >= 0) m.fail(n, "bytes: an odd number of hexadecimal digits");
    return out;
}

std::string readText(const fs::path& path) {
    const auto bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

IndexedImage readBitmap(const fs::path& path) {
    auto bitmap = readIndexedPng(path);
    if (bitmap.width != 320 || bitmap.height != 200) {
        throw InputError(fmt::format("{}: must be 320x200 pixels, found {}x{}", path.string(), bitmap.width, bitmap.height));
    }
    return bitmap;
}

void writeText(const fs::path& path, std::string_view text) {
    AtomicFile file(path);
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.commit();
}

}  // namespace

std::vector<std::uint8_t> packSources(const fs::path& folderOrManifest) {
    return packSourcesWithPlaces(folderOrManifest).image;
}

PackedSources packSourcesWithPlaces(const fs::path& folderOrManifest) {
    PackedSources result;
    std::error_code ec;
    const bool isFolder = fs::is_directory(folderOrManifest, ec);
    const fs::path manifestPath = isFolder ? folderOrManifest / kManifestName : folderOrManifest;
    if (isFolder && !fs::exists(manifestPath, ec)) {
        throw InputError(fmt::format("{}: no {} in this folder", folderOrManifest.string(), kManifestName));
    }
    const Manifest m(manifestPath, manifestPath.string());
    result.inputs.push_back(manifestPath);
    const auto& root = m.root();
    m.knownKeys(root, {"banner", "effects", "picture", "font", "scroll", "end-screen", "patch"}, "the manifest");

    auto bytes = player::content::makeBlankImage();
    const ContentImage image = viewOf(bytes);

    std::ranges::fill(image.banner(), std::uint8_t{0});
    if (const auto* n = root.get("banner")) {
        std::ranges::copy(m.latin1(*n, player::content::kBannerSize, "banner"), image.banner().begin());
    } else {
        std::ranges::copy(kDefaultBanner, image.banner().begin());
    }

    const auto& effects = m.table(root, "effects");
    m.knownKeys(effects, {"start", "intro", "outro", "intro-slide-speed", "outro-slide-speed", "tiles-in", "tiles-out"},
                "[effects]");
    image.setByte(f::kStartEffect, effect(m, effects, "start", kStartEffects, image.startEffect()));
    image.setByte(f::kIntroEffect, effect(m, effects, "intro", kIntroEffects, image.introEffect()));
    image.setByte(f::kOutroEffect, effect(m, effects, "outro", kOutroEffects, image.outroEffect()));
    image.setWord(f::kIntroSlideSpeed,
                  static_cast<std::uint16_t>(m.integer(effects, "intro-slide-speed", 0, 0xFFFF, image.introSlideSpeed())));
    image.setWord(f::kOutroSlideSpeed,
                  static_cast<std::uint16_t>(m.integer(effects, "outro-slide-speed", 0, 0xFFFF, image.outroSlideSpeed())));
    const auto rows = *tileOrderByName("rows");
    std::ranges::copy(tileOrder(m, effects, "tiles-in", rows), image.tileOrderIn().begin());
    std::ranges::copy(tileOrder(m, effects, "tiles-out", rows), image.tileOrderOut().begin());

    const auto& picture = m.table(root, "picture");
    m.knownKeys(picture, {"file"}, "[picture]");
    if (const auto path = m.file(picture, kPictureFile)) {
        result.inputs.push_back(*path);
        const auto bitmap = readBitmap(*path);
        std::ranges::copy(bitmap.pixels, image.picture().begin());
        for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) image.picturePalette()[i] = eightToDac(bitmap.rgb[i]);
    }

    const auto& font = m.table(root, "font");
    m.knownKeys(font,
                {"file", "width", "height", "first", "x", "y", "cell-width", "cell-height", "columns", "count",
                 "fold-case", "offsets", "glyphs"},
                "[font]");
    if (const auto path = m.file(font, kFontFile)) {
        result.inputs.push_back(*path);
        const auto bitmap = readBitmap(*path);
        if (!bitmap.trueColour) {
            std::ranges::copy(bitmap.pixels, image.fontSheet().begin());
        } else {
            // A sheet drawn in plain colours: each must be one of the picture's.
            std::array<int, 256> known{};
            known.fill(-2);
            for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
                const auto* rgb = &bitmap.rgb[3u * bitmap.pixels[i]];
                int& found = known[bitmap.pixels[i]];
                for (int c = 0; c < 256 && found < 0; ++c) {
                    found = -1;
                    const auto* dac = &image.picturePalette()[3u * static_cast<unsigned>(c)];
                    if (eightToDac(rgb[0]) == dac[0] && eightToDac(rgb[1]) == dac[1] && eightToDac(rgb[2]) == dac[2]) found = c;
                }
                if (found < 0) {
                    throw InputError(fmt::format("{}: the colour #{:02x}{:02x}{:02x} of pixel {},{} is not in the "
                                                 "picture's palette: save the sheet with that palette",
                                                 path->string(), rgb[0], rgb[1], rgb[2], i % 320, i / 320));
                }
                image.fontSheet()[i] = static_cast<std::uint8_t>(found);
            }
        }
    }
    const auto width = static_cast<std::uint16_t>(m.integer(font, "width", 0, 0xFFFF, image.glyphWidth()));
    const auto height = static_cast<std::uint16_t>(m.integer(font, "height", 0, 0xFFFF, image.glyphHeight()));
    image.setWord(f::kGlyphWidth, width);
    image.setWord(f::kGlyphHeight, height);
    std::optional<Grid> grid;
    if (font.get("first") != nullptr || font.get("offsets") == nullptr) {
        Grid g;
        if (const auto* n = font.get("first")) {
            if (n->is_integer()) {
                g.first = static_cast<int>(m.integer(*n, 0, 255, "first"));
            } else {
                const auto first = m.latin1(*n, 1, "first");
                if (first.size() != 1) m.fail(*n, "first must be one character or a code 0..255");
                g.first = first[0];
            }
        }
        g.x = static_cast<int>(m.integer(font, "x", 0, 319, 0));
        g.y = static_cast<int>(m.integer(font, "y", 0, 199, 0));
        g.cellWidth = static_cast<int>(m.integer(font, "cell-width", 1, 320, std::max<int>(1, width)));
        g.cellHeight = static_cast<int>(m.integer(font, "cell-height", 1, 200, std::max<int>(1, height)));
        g.columns = static_cast<int>(m.integer(font, "columns", 1, 320, defaultColumns(g.x, g.cellWidth)));
        g.count = static_cast<int>(m.integer(font, "count", 0, 256 - g.first, defaultCount(g)));
        grid = g;
        if (const auto last = gridOffset(g, g.first + g.count - 1); g.count > 0 && *last > 0xFFFF) {
            throw InputError(fmt::format("{}: [font]: the glyph grid reaches past sheet offset 65535", m.name()));
        }
    }
    const bool foldCase = font.get("fold-case") != nullptr ? font.get("fold-case")->value_or(false) : grid.has_value();
    if (const auto* n = font.get("fold-case"); n != nullptr && !n->is_boolean()) m.fail(*n, "fold-case must be true or false");
    auto offsets = offsetsOf(grid, foldCase);
    if (const auto* n = font.get("offsets")) {
        const auto* a = n->as_array();
        if (a == nullptr || a->size() != 256) m.fail(*n, "offsets must be an array of 256 sheet offsets");
        for (std::size_t i = 0; i < 256; ++i) offsets[i] = static_cast<std::uint16_t>(m.integer(*a->get(i), 0, 0xFFFF, "an offset"));
    }
    const auto& glyphs = m.table(font, "glyphs");
    for (const auto& [k, v] : glyphs) {
        const std::string key(k.str());
        int code = -1;
        if (key.size() == 1) {
            code = static_cast<unsigned char>(key[0]);
        } else {
            TextReader in(key, m.name());
            const TagWord word{key, TextPos{static_cast<int>(k.source().begin.line), static_cast<int>(k.source().begin.column)}};
            code = static_cast<int>(parseNumber(in, word, 255, "a code (one character, or 0..255)"));
        }
        if (v.is_string()) {
            const auto other = m.latin1(v, 1, "a glyph");
            if (other.size() != 1) m.fail(v, "write the character whose glyph this code shares, or an offset");
            offsets[static_cast<std::size_t>(code)] = offsets[other[0]];
        } else {
            offsets[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(m.integer(v, 0, 0xFFFF, "an offset"));
        }
    }
    for (std::size_t c = 0; c < 256; ++c) image.setWord(f::kGlyphOffsets + 2 * c, offsets[c]);

    const auto& scroll = m.table(root, "scroll");
    m.knownKeys(scroll, {"script", "speed", "row", "screen-offset"}, "[scroll]");
    const auto speed = static_cast<std::uint16_t>(m.integer(scroll, "speed", 0, 0xFFFF, image.scrollSpeed()));
    image.setScrollSpeed(speed);
    if (scroll.get("row") != nullptr && scroll.get("screen-offset") != nullptr) {
        m.fail(*scroll.get("screen-offset"), "give either row or screen-offset");
    }
    if (scroll.get("row") != nullptr) {
        image.setWord(f::kBandScreenOffset, static_cast<std::uint16_t>(320 * m.integer(scroll, "row", 0, 204, 0)));
    } else {
        image.setWord(f::kBandScreenOffset,
                      static_cast<std::uint16_t>(m.integer(scroll, "screen-offset", 0, 0xFFFF, image.bandScreenOffset())));
    }
    if (const auto path = m.file(scroll, kScriptFile)) {
        result.inputs.push_back(*path);
        result.scriptFile = path->string();
        const auto script = parseScriptText(readText(*path), path->string(), speed, &result.scriptPlaces);
        std::ranges::fill(image.scrollScript(), std::uint8_t{0});
        std::ranges::copy(script, image.scrollScript().begin());
    }

    const auto& end = m.table(root, "end-screen");
    m.knownKeys(end, {"file", "length", "line-breaks", "exit-text"}, "[end-screen]");
    int rowsWritten = 0;
    if (const auto path = m.file(end, kEndScreenFile)) {
        result.inputs.push_back(*path);
        const auto screen = parseEndScreenText(readText(*path), path->string());
        std::ranges::copy(screen.cells, image.endScreen().begin());
        rowsWritten = screen.rowsWritten;
        image.setWord(f::kEndScreenLength, static_cast<std::uint16_t>(rowsWritten * 160));
        const auto text = image.exitFeedText();
        std::ranges::fill(text, std::uint8_t{'$'});
        for (int i = 0; i < std::min(rowsWritten, 24); ++i) {
            text[2 * static_cast<std::size_t>(i)] = 0x0A;
            text[2 * static_cast<std::size_t>(i) + 1] = 0x0D;
        }
    }
    image.setWord(f::kEndScreenLength, static_cast<std::uint16_t>(m.integer(end, "length", 0, 0xFFFF, image.endScreenLength())));
    if (end.get("line-breaks") != nullptr && end.get("exit-text") != nullptr) {
        m.fail(*end.get("exit-text"), "give either line-breaks or exit-text");
    }
    if (end.get("line-breaks") != nullptr) {
        const auto n = m.integer(end, "line-breaks", 0, 24, 0);
        const auto text = image.exitFeedText();
        std::ranges::fill(text, std::uint8_t{'$'});
        for (std::int64_t i = 0; i < n; ++i) {
            text[2 * static_cast<std::size_t>(i)] = 0x0A;
            text[2 * static_cast<std::size_t>(i) + 1] = 0x0D;
        }
    }
    if (const auto* n = end.get("exit-text")) {
        const auto text = image.exitFeedText();
        std::ranges::fill(text, std::uint8_t{'$'});
        std::ranges::copy(m.latin1(*n, player::content::kExitFeedTextSize, "exit-text"), text.begin());
    }

    if (const auto* n = root.get("patch")) {
        const auto* a = n->as_array();
        if (a == nullptr || !a->is_array_of_tables()) m.fail(*n, "patches are written as [[patch]] tables");
        for (const auto& item : *a) {
            const auto& p = *item.as_table();
            m.knownKeys(p, {"field", "at", "bytes"}, "[[patch]]");
            const auto* fieldNode = p.get("field");
            const auto* bytesNode = p.get("bytes");
            if (fieldNode == nullptr || bytesNode == nullptr) m.fail(item, "a patch needs field and bytes");
            const auto fieldName = m.string(*fieldNode, "field");
            const auto region = regionByName(fieldName);
            if (!region) m.fail(*fieldNode, fmt::format("no field \"{}\" in a content image", fieldName));
            const auto at = static_cast<std::size_t>(m.integer(p, "at", 0, static_cast<std::int64_t>(region->size) - 1, 0));
            const auto data = hexBytes(m, *bytesNode);
            if (at + data.size() > region->size) {
                m.fail(*bytesNode, fmt::format("{} bytes from {} run past the end of {} ({} bytes)", data.size(), at,
                                               fieldName, region->size));
            }
            std::ranges::copy(data, bytes.begin() + static_cast<std::ptrdiff_t>(region->offset + at));
        }
    }
    result.image = std::move(bytes);
    return result;
}

bool isUnpackedFileName(const std::string& name) {
    return name == kManifestName || name == kPictureFile || name == kFontFile || name == kScriptFile ||
           name == kEndScreenFile;
}

void unpackImage(std::span<const std::uint8_t, kImageSize> original, const fs::path& output) {
    // Written whole as a new folder and swapped in: a failure leaves the old sources as they
    // were, and no link planted in the old folder is ever written through.
    FolderSwap swap(output, isUnpackedFileName);
    const fs::path& folder = swap.folder();
    std::vector<std::uint8_t> bytes(original.begin(), original.end());
    const ContentImage image = viewOf(bytes);

    IndexedImage bitmap;
    bitmap.width = 320;
    bitmap.height = 200;
    bitmap.paletteSize = 256;
    for (std::size_t i = 0; i < player::content::kPaletteSize; ++i) bitmap.rgb[i] = dacTo8(image.picturePalette()[i]);
    bitmap.pixels.assign(image.picture().begin(), image.picture().end());
    writeIndexedPng(folder / kPictureFile, bitmap);
    bitmap.pixels.assign(image.fontSheet().begin(), image.fontSheet().end());
    writeIndexedPng(folder / kFontFile, bitmap);
    writeText(folder / kScriptFile,
              "{# Text as itself. Tags: faster N, slower N, cycle FIRST END DELAY, drop, drop-restore,}\n"
              "{# copy FIRST END DEST, pause FRAMES, restart, bytes such as 0xE7 or 0x20*5, # comments.}\n"
              "{# Two opening braces write one. A line break is a space, except after a tag.}\n" +
                  scriptToText(image.scrollScript(), image.scrollSpeed()));
    writeText(folder / kEndScreenFile, endScreenToText(image.endScreen()));

    const fs::path manifest = folder / kManifestName;
    writeText(manifest, manifestText(bytes, {}));
    auto packed = packSources(folder);
    std::vector<Patch> patches;
    for (std::size_t i = 0; i < kImageSize;) {
        if (packed[i] == bytes[i]) {
            ++i;
            continue;
        }
        const Region& region = regionAt(i);
        const std::size_t regionEnd = region.offset + region.size;
        std::size_t end = i + 1;
        // Runs a few equal bytes apart become one patch.
        for (std::size_t j = end; j < regionEnd && j < end + 8; ++j) {
            if (packed[j] != bytes[j]) end = j + 1;
        }
        while (end < regionEnd) {
            std::size_t next = end;
            while (next < regionEnd && next < end + 8 && packed[next] == bytes[next]) ++next;
            if (next >= regionEnd || next >= end + 8) break;
            end = next + 1;
        }
        patches.push_back(Patch{region.name, i - region.offset, std::span<const std::uint8_t>(bytes).subspan(i, end - i)});
        i = end;
    }
    if (!patches.empty()) {
        writeText(manifest, manifestText(bytes, patches));
        packed = packSources(folder);
    }
    if (packed != bytes) {
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(packed, bytes).in1 - packed.begin());
        throw InputError(fmt::format("{}: the sources written do not pack back to the image (first at {} byte {})",
                                     output.string(), regionAt(at).name, at - regionAt(at).offset));
    }
    swap.commit();
}

}  // namespace retrace::host::authoring
