/*
 * Carries an intro's settings between its TOML manifest and a content image. Manifest parses the
 * file once, in its constructor, and keeps the root table. Its helpers each check one node and
 * report a bad value through fail, which does not return, at the node's line and column. The
 * writing side collects lines in ManifestWriter and gets its values from formatters such as
 * tomlString, hexBlock and byteArray, whose output the readers accept again. readGeneral and
 * writeGeneral move the banner and [effects] between a ContentImage and the manifest, and
 * readPatches copies [[patch]] bytes over named regions of the raw image bytes.
 */
#include "host/authoring/source_manifest.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "host/authoring/notation.hpp"
#include "host/authoring/regions.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/authoring/tile_orders.hpp"
#include "host/common/cp437.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "host/output/atomic_file.hpp"

namespace retrace::host::authoring {

namespace f = player::content::field;
using player::content::ContentImage;
using player::content::kImageSize;
namespace fs = std::filesystem;

namespace {

// One effect's byte in the image, paired with the word the manifest uses for it.
struct EffectName {
    std::uint8_t value;
    std::string_view name;
};
// One table for each [effects] key. A byte that its table lacks is written and read as a bare
// number rather than a name.
constexpr std::array<EffectName, 2> kStartEffects{{{1, "none"}, {2, "fade-out"}}};
constexpr std::array<EffectName, 4> kIntroEffects{{{1, "instant"}, {2, "fade-in"}, {3, "tiles"}, {4, "slide"}}};
constexpr std::array<EffectName, 4> kOutroEffects{{{1, "none"}, {2, "fade-out"}, {3, "tiles"}, {4, "slide"}}};

// Looks v up by value. For example, 7 under kIntroEffects is not in the table, so it is written
// unquoted as 7, and effect() later takes that back as an integer.
std::string effectValue(std::span<const EffectName> names, std::uint8_t v) {
    for (const auto& e : names) {
        if (e.value == v) return tomlString(e.name);
    }
    return std::to_string(v);
}

// A missing key keeps fallback, the byte the image already holds. An integer is taken as a raw
// byte in 0..255. A string must equal one of the names, and otherwise the failure lists them, e.g.
// "known are none, fade-out (or a number)".
std::uint8_t effect(const Manifest& m, const toml::table& t, std::string_view key, std::span<const EffectName> names,
                    std::uint8_t fallback) {
    const auto* n = t.get(key);
    if (n == nullptr) return fallback;
    if (n->is_integer()) return static_cast<std::uint8_t>(m.integer(*n, 0, 255, key));
    const std::string s = m.string(*n, key);
    std::string known;
    for (const auto& e : names) {
        if (e.name == s) return e.value;
        // The list of names is built during the same scan, so it is complete only once no name has
        // matched, which is the one case where it is used.
        known += fmt::format("{}{}", known.empty() ? "" : ", ", e.name);
    }
    m.fail(*n, fmt::format("unknown {} effect \"{}\": known are {} (or a number)", key, s, known));
}

// A missing key keeps fallback. A string must be a name tileOrderByName knows, and anything else
// must be an array of exactly 160 codes, each 0..255.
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
    // Any node that is not a string lands here, so a number, a table or an array of the wrong
    // length all get the same message.
    const auto* a = n->as_array();
    if (a == nullptr || a->size() != 160) m.fail(*n, fmt::format("{} must be a name or an array of 160 tile codes", key));
    TileOrder order{};
    // Each element is checked on its own, so a failure points at the bad code and not at the whole
    // array. get(i) cannot be null, since the size is 160.
    for (std::size_t i = 0; i < 160; ++i) order[i] = static_cast<std::uint8_t>(m.integer(*a->get(i), 0, 255, "a tile code"));
    return order;
}

// Whitespace is skipped anywhere, even between the two digits of one byte, and digits of either
// case are taken in pairs, high nibble first. For example, "0 A" gives 0x0A, while "0Ab" fails at
// the end because of the odd digit b.
std::vector<std::uint8_t> hexBytes(const Manifest& m, const toml::node& n) {
    const std::string s = m.string(n, "bytes");
    std::vector<std::uint8_t> out;
    // Holds the high nibble until its partner arrives; -1 means no half byte is waiting.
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

// toml++'s words where a plainer cause is known: a string left open runs into the line's end.
std::string tomlProblem(std::string_view description) {
    // Only parse errors in a string that mention a control character or end-of-file are reworded.
    // Every other description passes through unchanged.
    if (description.starts_with("Error while parsing string") &&
        (description.find("control character") != std::string_view::npos ||
         description.find("end-of-file") != std::string_view::npos)) {
        return "missing closing quote: a string ends on its own line with \" (write a line break in it as \\n)";
    }
    return std::string(description);
}

// Letters to insert, delete or change to turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Keeps a single row: before row i is filled, row[j] holds the distance from a's first i-1
    // letters to b's first j. For example, "intro" and "itnro" are 2 apart, since there is no swap
    // step.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because it becomes the diagonal
            // for j+1.
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

// There is no size check: bytes must hold at least kImageSize bytes. The view points into the
// vector, so it stays valid only while the vector is not reallocated.
ContentImage viewOf(std::vector<std::uint8_t>& bytes) {
    return ContentImage(std::span<std::uint8_t, kImageSize>(bytes.data(), kImageSize));
}

// ---------------------------------------------------------------- reading

Manifest::Manifest(const fs::path& path) : file_(path.string()), folder_(path.parent_path()) {
    // The file name is given to toml::parse as the source path. A parse error is turned into
    // failAt at the start line and column of the error.
    const auto bytes = readSourceFile(path, kMaxSourceText);
    text_.assign(bytes.begin(), bytes.end());
    try {
        root_ = toml::parse(text_, std::string_view(file_));
    } catch (const toml::parse_error& e) {
        failAt(file_, TextPos{static_cast<int>(e.source().begin.line), static_cast<int>(e.source().begin.column)},
               tomlProblem(e.description()));
    }
}

// The start of the node's source region. Every value error in fail() is placed here.
TextPos Manifest::place(const toml::node& n) const {
    return TextPos{static_cast<int>(n.source().begin.line), static_cast<int>(n.source().begin.column)};
}

void Manifest::fail(const toml::node& n, std::string_view message) const { failAt(file_, place(n), message); }

// A missing key gives one shared static empty table, so callers can look keys up and run knownKeys
// on an absent section without a null check. A key that is present but holds no table fails.
const toml::table& Manifest::table(const toml::table& parent, std::string_view key) const {
    static const toml::table kEmpty;
    const auto* n = parent.get(key);
    if (n == nullptr) return kEmpty;
    if (!n->is_table()) fail(*n, fmt::format("[{}] must be a table", key));
    return *n->as_table();
}

// Every key is checked against settingKeys(section), and the first unknown key fails. The error is
// worded for the place: "" becomes "the manifest", "patch" becomes "[[patch]]", and any other
// section becomes "[name]".
void Manifest::knownKeys(const toml::table& t, std::string_view section) const {
    const auto keys = settingKeys(section);
    const std::string where = section.empty()      ? std::string("the manifest")
                              : section == "patch" ? std::string("[[patch]]")
                                                   : fmt::format("[{}]", section);
    for (const auto& [k, v] : t) {
        if (std::find(keys.begin(), keys.end(), k.str()) != keys.end()) continue;
        std::string known;
        for (const auto key : keys) known += fmt::format("{}{}", known.empty() ? "" : ", ", key);
        const std::string_view key = k.str();
        const TextPos at{static_cast<int>(k.source().begin.line), static_cast<int>(k.source().begin.column)};
        std::string_view nearest;
        for (const auto candidate : keys) {
            // A known key at most 2 edits away is suggested. A later candidate replaces it only if
            // strictly nearer, so on a tie the earlier one in settingKeys wins; e.g.
            // "intro-slide-sped" gets "did you mean \"intro-slide-speed\"?".
            if (editDistance(key, candidate) <= 2 && (nearest.empty() || editDistance(key, candidate) < editDistance(key, nearest))) {
                nearest = candidate;
            }
        }
        // A table under a section is named as a dotted section, e.g. an unknown table x inside
        // [effects] reads "unknown section [effects.x]".
        if (v.is_table()) {
            // A [section] header: name it as one.
            const std::string prefix = where.starts_with("[") ? std::string(where.substr(1, where.size() - 2)) + "." : "";
            failAt(file_, at,
                   fmt::format("unknown section [{}{}]{}", prefix, key,
                               nearest.empty() ? fmt::format(" in {}: known are {}", where, known)
                                               : fmt::format(": did you mean [{}{}]?", prefix, nearest)));
        }
        failAt(file_, at,
               fmt::format("unknown setting \"{}\" in {}{}", key, where,
                           nearest.empty() ? fmt::format(": known are {}", known) : fmt::format(": did you mean \"{}\"?", nearest)));
    }
}

// The bounds are inclusive. For example, 300 against 0..255 gives "must lie in 0..255, found 300",
// and any node that is not an integer fails before the range is tested.
std::int64_t Manifest::integer(const toml::node& n, std::int64_t min, std::int64_t max, std::string_view what) const {
    const auto v = n.value<std::int64_t>();
    if (!n.is_integer() || !v) fail(n, fmt::format("{} must be a whole number", what));
    if (*v < min || *v > max) fail(n, fmt::format("{} must lie in {}..{}, found {}", what, min, max, *v));
    return *v;
}

// A missing key returns fallback as it is, without checking it against min and max.
std::int64_t Manifest::integer(const toml::table& t, std::string_view key, std::int64_t min, std::int64_t max,
                               std::int64_t fallback) const {
    const auto* n = t.get(key);
    return n == nullptr ? fallback : integer(*n, min, max, key);
}

std::string Manifest::string(const toml::node& n, std::string_view what) const {
    if (!n.is_string()) fail(n, fmt::format("{} must be a string", what));
    return **n.as_string();
}

// Each character that TextReader yields must be at most U+00FF and becomes one byte, e.g. U+00E9
// becomes byte E9. The limit max counts these bytes, not the characters of the UTF-8 source.
std::vector<std::uint8_t> Manifest::latin1(const toml::node& n, std::size_t max, std::string_view what) const {
    const std::string s = string(n, what);
    TextReader in(s, file_);
    std::vector<std::uint8_t> out;
    while (!in.atEnd()) {
        const auto c = in.next();
        if (c > 0xFF) fail(n, fmt::format("{}: character U+{:04X} is no byte: write bytes 80h..FFh as \\u0080..\\u00FF", what, c));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    if (out.size() > max) {
        fail(n, fmt::format("{} holds at most {} byte{}, found {}", what, max, max == 1 ? "" : "s", out.size()));
    }
    return out;
}

// When both keys are present, "script" wins over "file". Without either, the default name is
// returned only if that file exists; an error from exists counts as missing. A named file must be
// non-empty, relative and free of ".." parts, but its existence is not checked.
std::optional<fs::path> Manifest::file(const toml::table& t, std::string_view fallback) const {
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

// ---------------------------------------------------------------- writing

void ManifestWriter::line(std::string_view key, const std::string& value, std::string_view comment) {
    // The comment is lined up at column 28 of the value's last line, since values such as hexBlock
    // span several lines. For example, start = "none" is 14 characters, so 14 spaces follow it; a
    // longer line gets a single space.
    std::string kv = fmt::format("{} = {}", key, value);
    if (!comment.empty()) {
        const auto lastLine = kv.substr(kv.rfind('\n') == std::string::npos ? 0 : kv.rfind('\n') + 1);
        kv += std::string(lastLine.size() < 28 ? 28 - lastLine.size() : 1, ' ');
        kv += fmt::format("# {}", comment);
    }
    text_ += kv + "\n";
}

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

// Each byte goes through appendUtf8, and the result is quoted by tomlString. Manifest::latin1
// reads the string back into bytes.
std::string latin1String(std::span<const std::uint8_t> bytes) {
    std::string utf8;
    for (const auto b : bytes) appendUtf8(utf8, b);
    return tomlString(utf8);
}

// A multi-line string of lowercase hex with 48 bytes (96 digits) to a line. hexBytes skips the
// line breaks when it reads the block back.
std::string hexBlock(std::span<const std::uint8_t> bytes) {
    std::string out = "\"\"\"\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("{:02x}", bytes[i]);
        if (i + 1 == bytes.size() || i % 48 == 47) out += '\n';
    }
    return out + "\"\"\"";
}

// Each element is followed by a comma, and the first on each line is indented by two spaces. For
// example, 160 tile codes at 16 per line make 10 lines.
std::string byteArray(std::span<const std::uint8_t> bytes, std::size_t perLine) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("{}0x{:02X},", i % perLine == 0 ? "  " : " ", bytes[i]);
        if (i % perLine == perLine - 1 || i + 1 == bytes.size()) out += '\n';
    }
    return out + "]";
}

// The same layout as byteArray, with decimal words.
std::string wordArray(std::span<const std::uint16_t> words, std::size_t perLine) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
        out += fmt::format("{}{},", i % perLine == 0 ? "  " : " ", words[i]);
        if (i % perLine == perLine - 1 || i + 1 == words.size()) out += '\n';
    }
    return out + "]";
}

// ---------------------------------------------------------------- source files

std::string readText(const fs::path& path) {
    const auto bytes = readSourceFile(path, kMaxSourceText);
    return {bytes.begin(), bytes.end()};
}

void writeText(const fs::path& path, std::string_view text) {
    // commit is the last step, so it is reached only after the whole text was written.
    AtomicFile file(path);
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.commit();
}

IndexedImage readBitmap(const fs::path& path) {
    auto bitmap = readIndexedPng(path);
    // The size is checked after the PNG is decoded, and the error names the size found.
    if (bitmap.width != 320 || bitmap.height != 200) {
        throw InputError(fmt::format("{}: must be 320x200 pixels, found {}x{}", path.string(), bitmap.width, bitmap.height));
    }
    return bitmap;
}

// ---------------------------------------------------------------- banner and effects

std::vector<std::string_view> effectNames(std::string_view key) {
    // Any key other than "start" or "intro" gets the outro names.
    const std::span<const EffectName> names = key == "start" ? std::span<const EffectName>(kStartEffects)
                                              : key == "intro" ? std::span<const EffectName>(kIntroEffects)
                                                               : std::span<const EffectName>(kOutroEffects);
    std::vector<std::string_view> out;
    for (const auto& e : names) out.push_back(e.name);
    return out;
}

void writeGeneral(ManifestWriter& out, const ContentImage& image) {
    auto banner = image.banner();
    std::size_t bannerLength = banner.size();
    while (bannerLength > 0 && banner[bannerLength - 1] == 0) --bannerLength;
    out.line("banner", latin1String(banner.first(bannerLength)), "32 bytes naming the tool; not read");

    out.section("[effects]");
    out.line("start", effectValue(kStartEffects, image.startEffect()), "none, fade-out");
    out.line("intro", effectValue(kIntroEffects, image.introEffect()), "instant, fade-in, tiles, slide");
    out.line("outro", effectValue(kOutroEffects, image.outroEffect()), "none, fade-out, tiles, slide");
    out.line("intro-slide-speed", std::to_string(image.introSlideSpeed()), "scan lines a frame; divides 400");
    out.line("outro-slide-speed", std::to_string(image.outroSlideSpeed()), "scan lines a frame; 1..32767");
    // A tile order that tileOrderName cannot name is written as its 160 codes, 16 to a line. Only
    // tiles-in carries the comment listing the names.
    for (const bool in : {true, false}) {
        const auto order = in ? image.tileOrderIn() : image.tileOrderOut();
        const auto name = tileOrderName(order);
        out.line(in ? "tiles-in" : "tiles-out", name.empty() ? byteArray(order, 16) : tomlString(name),
                 in ? "rows, columns, snake, diagonal, spiral, random, or 160 codes 0xRC" : "");
    }
}

void readGeneral(const Manifest& m, const ContentImage& image) {
    const auto& root = m.root();
    // The whole banner is cleared first, so a shorter string leaves zeros after it. Without the
    // key, kDefaultBanner is copied instead.
    std::ranges::fill(image.banner(), std::uint8_t{0});
    if (const auto* n = root.get("banner")) {
        std::ranges::copy(m.latin1(*n, player::content::kBannerSize, "banner"), image.banner().begin());
    } else {
        std::ranges::copy(kDefaultBanner, image.banner().begin());
    }

    // A missing [effects] gives an empty table, so every key below keeps the image's current
    // value. Here the slide speeds accept the whole range 0..0xFFFF.
    const auto& effects = m.table(root, "effects");
    m.knownKeys(effects, "effects");
    image.setByte(f::kStartEffect, effect(m, effects, "start", kStartEffects, image.startEffect()));
    image.setByte(f::kIntroEffect, effect(m, effects, "intro", kIntroEffects, image.introEffect()));
    image.setByte(f::kOutroEffect, effect(m, effects, "outro", kOutroEffects, image.outroEffect()));
    image.setWord(f::kIntroSlideSpeed,
                  static_cast<std::uint16_t>(m.integer(effects, "intro-slide-speed", 0, 0xFFFF, image.introSlideSpeed())));
    image.setWord(f::kOutroSlideSpeed,
                  static_cast<std::uint16_t>(m.integer(effects, "outro-slide-speed", 0, 0xFFFF, image.outroSlideSpeed())));
    // Unlike the other keys, a missing tiles-in or tiles-out resets to the "rows" order instead of
    // keeping what the image holds.
    const auto rows = *tileOrderByName("rows");
    std::ranges::copy(tileOrder(m, effects, "tiles-in", rows), image.tileOrderIn().begin());
    std::ranges::copy(tileOrder(m, effects, "tiles-out", rows), image.tileOrderOut().begin());
}

void writePatches(ManifestWriter& out, const std::vector<Patch>& patches) {
    for (const auto& p : patches) {
        // The header is sent through comment() with its own leading newline, and its note is lined
        // up to the same column that line() uses.
        out.comment("\n[[patch]]                    # bytes that differ from what the settings make\n");
        out.line("field", tomlString(p.field));
        out.line("at", std::to_string(p.at));
        out.line("bytes", hexBlock(p.bytes));
    }
}

// A patch must be an array of tables, each with field and bytes. "at" defaults to 0 and must lie
// inside the region, and the bytes must fit: for a 32-byte region, at = 30 with 4 bytes gives 34 >
// 32 and fails. Patches are applied in file order, so a later one overwrites an earlier one, and
// bytes must already hold the whole image.
void readPatches(const Manifest& m, std::vector<std::uint8_t>& bytes) {
    const auto* n = m.root().get("patch");
    if (n == nullptr) return;
    const auto* a = n->as_array();
    if (a == nullptr || !a->is_array_of_tables()) m.fail(*n, "patches are written as [[patch]] tables");
    for (const auto& item : *a) {
        // as_table cannot be null here, because is_array_of_tables was checked above.
        const auto& p = *item.as_table();
        m.knownKeys(p, "patch");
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

}  // namespace retrace::host::authoring
