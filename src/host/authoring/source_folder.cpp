/*
 * Packs an intro's source folder into a content image and unpacks an image into such a folder.
 * Packing starts from a blank image and lets each section reader write its fields, with the
 * manifest's patches applied last. It then runs the image check and restates each finding in the
 * manifest's or script's own terms, with file, line and column where known. Unpacking writes the
 * files and a manifest, packs them back, and adds patches for the bytes the sections cannot
 * express. The new folder is committed only when it packs back to the same bytes.
 */
#include "host/authoring/source_folder.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "host/authoring/check.hpp"
#include "host/authoring/regions.hpp"
#include "host/authoring/script_bytes.hpp"
#include "host/authoring/source_end_screen.hpp"
#include "host/authoring/source_font.hpp"
#include "host/authoring/source_manifest.hpp"
#include "host/authoring/source_palette.hpp"
#include "host/authoring/source_picture.hpp"
#include "host/authoring/source_script.hpp"
#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"
#include "player/content/blank_image.hpp"
#include "player/scroller/script.hpp"

namespace retrace::host::authoring {
namespace {

using player::content::ContentImage;
using player::content::kImageSize;
namespace fs = std::filesystem;

// The sections are written in one fixed order with the patches last. patches is empty on unpack's
// first pass.
std::string manifestText(std::vector<std::uint8_t>& bytes, const std::vector<Patch>& patches, bool keepBrokenLimits) {
    const auto image = viewOf(bytes);
    ManifestWriter out;
    out.comment("# An intro's sources. `retrace pack FOLDER -o IMAGE` makes the content image; settings left\n"
                "# out take the usual start values.\n");
    if (keepBrokenLimits) {
        out.comment("# This image broke limits the player relies on when it was unpacked (`retrace check` lists\n"
                    "# them); pack keeps them as they are.\n");
        out.line("keep-broken-limits", "true");
    }
    writeGeneral(out, image);
    writePaletteSection(out);
    writePictureSection(out, image);
    writeFontSection(out, image);
    writeScrollSection(out, image);
    writeEndScreenSection(out, image);
    writePatches(out, patches);
    return out.text();
}

// Where a field is set in the manifest, and what the sources call it.
struct FieldSetting {
    // field is the name the image check uses in a finding, section and key locate the setting that
    // writes it, and term is how messages name it.
    std::string_view field;
    std::string_view section;
    std::string_view key;
    std::string_view term;
};
// A field appears twice where two settings can write it; settingOf picks between them.
constexpr std::array<FieldSetting, 15> kFieldSettings{{
    {"glyphWidth", "font", "width", "[font] width"},
    {"glyphHeight", "font", "height", "[font] height"},
    {"glyphOffsets", "font", "first", "the [font] glyph places"},
    {"scrollSpeed", "scroll", "speed", "[scroll] speed"},
    {"bandScreenOffset", "scroll", "row", "[scroll] row"},
    {"bandScreenOffset", "scroll", "screen-offset", "[scroll] screen-offset"},
    {"endScreenLength", "end-screen", "length", "[end-screen] length"},
    {"exitFeedText", "end-screen", "exit-text", "[end-screen] exit-text"},
    {"introSlideSpeed", "effects", "intro-slide-speed", "[effects] intro-slide-speed"},
    {"outroSlideSpeed", "effects", "outro-slide-speed", "[effects] outro-slide-speed"},
    {"tileOrderIn", "effects", "tiles-in", "[effects] tiles-in"},
    {"tileOrderOut", "effects", "tiles-out", "[effects] tiles-out"},
    {"picturePalette", "picture", "file", "the picture's palette"},
    {"picturePalette", "palette", "file", "the palette file"},
    {"scrollScript", "scroll", "script", "the script"},
}};

const toml::node* settingNode(const Manifest& m, std::string_view section, std::string_view key) {
    const auto* t = m.root().get(section);
    // A missing section, or one that is not a table, counts as the setting not being written.
    if (t == nullptr || !t->is_table()) return nullptr;
    return t->as_table()->get(key);
}

// "intro.toml:LINE:COLUMN" where the setting is written, "intro.toml" where it takes the usual value.
std::string placeOf(const Manifest& m, const FieldSetting* s) {
    if (s != nullptr) {
        if (const auto* n = settingNode(m, s->section, s->key)) {
            return fmt::format("{}:{}:{}", m.name(), m.place(*n).line, m.place(*n).column);
        }
    }
    return m.name();
}

const FieldSetting* settingOf(const Manifest& m, std::string_view field) {
    const FieldSetting* found = nullptr;
    for (const auto& s : kFieldSettings) {
        if (s.field != field) continue;
        // The first entry for a field is the default, and any later entry that is actually written
        // replaces it. E.g. with only [scroll] screen-offset set, bandScreenOffset is reported as
        // screen-offset; with neither set, it is reported as row.
        if (found == nullptr || settingNode(m, s.section, s.key) != nullptr) found = &s;
    }
    return found;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never searched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A finding in the words of intro.toml and script.txt.
std::string inSourceTerms(const Manifest& m, const Finding& finding, const ContentImage& image, const PackedSources& packed) {
    std::string line;
    // This branch is taken only when the finding names a script byte that has a recorded text
    // position; otherwise the finding is placed at a manifest setting.
    if (finding.scriptByte && *finding.scriptByte < packed.scriptPlaces.size()) {
        const TextPos at = packed.scriptPlaces[*finding.scriptByte];
        Finding inScript = finding;
        // "script byte 19 {faster}" reads as "{faster}" once the line and column are given.
        if (const auto brace = inScript.where.find(" {"); inScript.where.starts_with("script byte ") && brace != std::string::npos) {
            inScript.where = inScript.where.substr(brace + 1);
        }
        line = fmt::format("{}:{}:{}: {}", packed.scriptFile, at.line, at.column, formatFinding(inScript));
        replaceAll(line, "scrollSpeed", "the scroll speed");
    } else if (const auto* row = settingNode(m, "scroll", "row"); finding.field == "bandScreenOffset" && row != nullptr) {
        // "row x 320" reads poorly: say it in rows.
        line = fmt::format("{}:{}:{}: [scroll] row {} with [font] height {}: the band runs past the end of video memory "
                           "(limit: row + height at most 204; the screen shows rows 0..199: set row to at most {})",
                           m.name(), m.place(*row).line, m.place(*row).column, row->value_or(std::int64_t{0}),
                           image.glyphHeight(), image.glyphHeight() <= 200 ? 200 - image.glyphHeight() : 0);
        // This message is complete and skips the renaming below. E.g. a height of 16 suggests a
        // row of at most 184.
        return line;
    } else {
        // Placed at the setting that writes the field, or at the manifest's name when none is
        // written.
        const FieldSetting* s = settingOf(m, finding.field);
        line = fmt::format("{}: {}", placeOf(m, s), formatFinding(finding));
    }
    // The indexed form goes first. Otherwise the loop below would turn glyphOffsets[65] into the
    // plural term followed by [65].
    replaceAll(line, "glyphOffsets[", "the [font] glyph place of code [");
    for (const auto& s : kFieldSettings) {
        const FieldSetting* chosen = settingOf(m, s.field);
        // Each field name becomes the term of the setting actually written, so the message matches
        // the manifest the artist has in front of them.
        replaceAll(line, s.field, chosen != nullptr ? chosen->term : s.term);
    }
    return line;
}

// Every script character the band draws without a glyph to draw, in one line at its first place.
std::optional<std::string> missingGlyphs(const Manifest& m, const FontSource& font, const ContentImage& image,
                                         const PackedSources& packed) {
    const auto script = image.scrollScript();
    std::vector<std::size_t> firstAt;
    std::array<bool, 256> seen{};
    std::size_t characters = 0;
    // Only text bytes of one pass, up to the first restart, are considered, and each distinct
    // non-space byte only once. firstAt gets the first position of each byte the font does not
    // draw.
    forEachTextByte(script, [&](std::size_t pos, std::uint8_t b) {
        if (b != ' ' && !seen[b]) {
            seen[b] = true;
            ++characters;
            if (!font.drawn[b]) firstAt.push_back(pos);
        }
        return true;
    });
    if (firstAt.empty()) return std::nullopt;
    const auto pixels = image.fontSheet();
    // A sheet whose pixels all equal the first one has nothing drawn, so missing glyphs there are
    // blamed on the script rather than the grid.
    const bool drawing = std::ranges::any_of(pixels, [&](std::uint8_t p) { return p != pixels[0]; });
    // E.g. 10 distinct characters with 6 missing gives 12 > 10, so the grid message is used. With
    // 5 missing, 10 is not more than 10, and each character is listed instead.
    if (characters >= 4 && 2 * firstAt.size() > characters && drawing) {
        // Most glyphs missing from a sheet with a drawing on it: the grid is off, not the script.
        const auto& section = m.table(m.root(), "font");
        const toml::node* at = nullptr;
        // The message is placed at the first of these keys that is written, tried in this order.
        for (const auto* key : {"width", "cell-width", "height", "cell-height", "first", "x", "y"}) {
            if (at == nullptr) at = section.get(key);
        }
        const std::string where =
            at != nullptr ? fmt::format("{}:{}:{}", m.name(), m.place(*at).line, m.place(*at).column) : m.name();
        return fmt::format("{}: [font] glyphs of {}x{}: {} of the {} characters the script draws find a blank cell on "
                           "{}, so the grid does not line up with the drawing: set width and height (or cell-width "
                           "and cell-height), x, y and first to the cells the sheet is drawn in",
                           where, image.glyphWidth(), image.glyphHeight(), firstAt.size(), characters,
                           font.file.empty() ? std::string("the font sheet") : font.file);
    }
    // Printable characters other than space are quoted; every other byte is shown in hex.
    const auto name = [&](std::size_t pos) {
        const std::uint8_t b = script[pos];
        return b > 0x20 && b < 0x7F ? fmt::format("\"{}\"", static_cast<char>(b)) : fmt::format("0x{:02X}", b);
    };
    std::string others;
    for (std::size_t i = 1; i < firstAt.size(); ++i) others += fmt::format("{}{}", i == 1 ? "" : ", ", name(firstAt[i]));
    std::string where = packed.scriptFile;
    // The first missing byte's line and column are added only when the script has recorded places.
    if (firstAt[0] < packed.scriptPlaces.size()) {
        where += fmt::format(":{}:{}", packed.scriptPlaces[firstAt[0]].line, packed.scriptPlaces[firstAt[0]].column);
    }
    const std::string sheet = font.file.empty() ? std::string("the font sheet") : font.file;
    return fmt::format("{}: {}{} {} no glyph in {}: {} as blanks; draw {} in the sheet's grid, or give {} another "
                       "character's glyph in [font.glyphs]",
                       where, name(firstAt[0]), others.empty() ? "" : fmt::format(" (and further on {})", others),
                       others.empty() ? "has" : "have", sheet, others.empty() ? "it shows" : "they show",
                       others.empty() ? "it" : "them", others.empty() ? "it" : "them");
}

// The band's rows below the screen, in the manifest's terms.
std::optional<std::string> bandBelowScreen(const Manifest& m, const ContentImage& image) {
    const unsigned height = image.glyphHeight();
    const unsigned offset = image.bandScreenOffset();
    // Past the end of video memory is a broken limit, said in its own words.
    if (height == 0 || offset + height * 320 <= player::content::kPictureSize || offset + height * 320 > 65536) {
        // No warning when the band has no rows, ends within the picture, or runs past 65536; that
        // last case is left to the image check.
        return std::nullopt;
    }
    const unsigned top = offset / 320;
    const unsigned bottom = (offset + height * 320 - 1) / 320;
    // Worked through: an offset of 58880 (row 184) with a height of 20 ends at byte 65279. That
    // makes bottom 203 and hidden min(20, 4) = 4, and row should be at most 180.
    const unsigned hidden = std::min(height, bottom - 199);
    const auto* rowNode = settingNode(m, "scroll", "row");
    const auto* offsetNode = settingNode(m, "scroll", "screen-offset");
    // Placed at the row setting, else at screen-offset, else at the font height, else at the
    // manifest's name.
    const auto* at = rowNode != nullptr ? rowNode : offsetNode != nullptr ? offsetNode : settingNode(m, "font", "height");
    const std::string where =
        at != nullptr ? fmt::format("{}:{}:{}", m.name(), m.place(*at).line, m.place(*at).column) : m.name();
    const std::string band = rowNode != nullptr || offsetNode != nullptr
                                 ? fmt::format("[scroll] row {}", top)
                                 : fmt::format("[scroll] row (the usual {})", top);
    return fmt::format("{}: {} with [font] height {} puts the band on screen rows {}..{}, but the screen ends at row "
                       "199: the bottom {} of the letters' {} rows {} cut off; set row to at most {}",
                       where, band, height, top, bottom, hidden, height, hidden == 1 ? "is" : "are",
                       height <= 200 ? 200 - height : 0);
}

}  // namespace

std::vector<std::uint8_t> packSources(const fs::path& folderOrManifest, const PackOptions& options) {
    // Only the image is returned. Broken limits are collected but not thrown here, which lets
    // unpackImage repack an image that already breaks them.
    return packSourcesWithPlaces(folderOrManifest, options).image;
}

std::optional<std::vector<std::uint8_t>> packIfSources(const fs::path& path, const PackOptions& options) {
    std::error_code ec;
    // Anything that is not a directory, including a path whose status cannot be read, gives
    // nullopt. A directory is packed through packForShow, so broken limits throw.
    if (!fs::is_directory(path, ec)) return std::nullopt;
    return packForShow(path, options).image;
}

PackedSources packForShow(const fs::path& folder, const PackOptions& options) {
    auto packed = packSourcesWithPlaces(folder, options);
    // Unless the option or the manifest keeps them, the first broken limit is thrown together with
    // a count of the rest.
    if (!packed.brokenLimits.empty() && !packed.keepBrokenLimits) {
        throw InputError(packed.brokenLimits.size() == 1
                             ? packed.brokenLimits.front()
                             : fmt::format("{} (and {} more limits broken: `retrace check` lists them)",
                                           packed.brokenLimits.front(), packed.brokenLimits.size() - 1));
    }
    return packed;
}

std::shared_ptr<const ScriptMap> scriptMapOf(const PackedSources& packed) {
    // Without a script file there are no places to map, so the result is null.
    if (packed.scriptFile.empty()) return nullptr;
    auto map = std::make_shared<ScriptMap>();
    map->file = fs::path(packed.scriptFile).filename().string();
    for (const auto& p : packed.scriptPlaces) map->places.push_back({p.line, p.column});
    map->lines = textLines(packed.scriptText);
    return map;
}

PackedSources packSourcesWithPlaces(const fs::path& folderOrManifest, const PackOptions& options) {
    std::error_code ec;
    const bool isFolder = fs::is_directory(folderOrManifest, ec);
    const fs::path manifestPath = isFolder ? folderOrManifest / kManifestName : folderOrManifest;
    // A folder must hold the manifest; a manifest path given directly is opened by Manifest
    // itself.
    if (isFolder && !fs::exists(manifestPath, ec)) {
        throw InputError(fmt::format("{}: no {} in this folder", folderOrManifest.string(), kManifestName));
    }
    const Manifest m(manifestPath);
    m.knownKeys(m.root(), "");

    PackedSources result;
    auto bytes = player::content::makeBlankImage();
    const auto image = viewOf(bytes);
    readGeneral(m, image);
    const PixelSources pixels{readPaletteSection(m), options.quantize};
    readPicture(m, image, pixels, result.warnings);
    const auto font = readFont(m, image, pixels, result.warnings);
    auto script = readScroll(m, image);
    readEndScreen(m, image);
    // Each reader writes its fields into the blank image in turn. Patches come last, so they
    // override whatever the sections wrote.
    readPatches(m, bytes);
    result.keepBrokenLimits = options.keepBrokenLimits;
    if (const auto* n = m.root().get("keep-broken-limits")) {
        if (!n->is_boolean()) m.fail(*n, "keep-broken-limits must be true or false");
        // The option and the setting are ORed, so either one keeps broken limits.
        result.keepBrokenLimits = result.keepBrokenLimits || n->value_or(false);
    }
    // The script's file, text and places are moved into result before the checks below, which use
    // them to place findings at script lines.
    result.scriptFile = std::move(script.file);
    result.scriptText = std::move(script.text);
    result.scriptPlaces = std::move(script.places);
    result.inputs.push_back(manifestPath);
    for (const auto& [table, fallback] : {std::pair{"palette", kPaletteFile}, std::pair{"picture", kPictureFile}, std::pair{"font", kFontFile},
                                          std::pair{"scroll", kScriptFile}, std::pair{"end-screen", kEndScreenFile}}) {
        // Only the files that m.file returns are listed as inputs, after the manifest.
        if (auto path = m.file(m.table(m.root(), table), fallback)) result.inputs.push_back(std::move(*path));
    }

    if (auto w = missingGlyphs(m, font, image, result)) result.warnings.push_back(std::move(*w));
    if (auto w = bandBelowScreen(m, image)) result.warnings.push_back(std::move(*w));
    const auto findings = checkImage(std::span<const std::uint8_t, kImageSize>(bytes.data(), kImageSize));
    for (const auto& finding : findings) {
        // Findings that only show are warnings. All other findings are broken limits, which
        // packForShow throws unless they are kept.
        if (finding.shows) {
            // The band below the screen is said above, in rows.
            if (finding.field != "bandScreenOffset") result.warnings.push_back(inSourceTerms(m, finding, image, result));
            continue;
        }
        result.brokenLimits.push_back(inSourceTerms(m, finding, image, result));
    }
    result.image = std::move(bytes);
    return result;
}

bool isUnpackedFileName(const std::string& name) {
    return name == kManifestName || name == kPaletteFile || name == kPictureFile || name == kFontFile || name == kScriptFile ||
           name == kEndScreenFile;
}

void unpackImage(std::span<const std::uint8_t, kImageSize> original, const fs::path& output) {
    // Written whole as a new folder and swapped in: a failure leaves the old sources as they
    // were, and no link planted in the old folder is ever written through.
    FolderSwap swap(output, isUnpackedFileName);
    const fs::path& folder = swap.folder();
    std::vector<std::uint8_t> bytes(original.begin(), original.end());
    const auto image = viewOf(bytes);
    writePaletteFile(folder / kPaletteFile, image.picturePalette());
    writePictureFile(folder, image);
    writeFontFile(folder, image);
    writeScrollFile(folder, image);
    writeEndScreenFile(folder, image);

    // An image that already breaks limits packs back as it is.
    const auto findings = checkImage(original);
    // Only findings that are not shows count as broken limits. Any one of them writes
    // keep-broken-limits into the manifest, so the folder packs as it is later.
    const bool keep = std::ranges::any_of(findings, [](const Finding& fnd) { return !fnd.shows; });

    const fs::path manifest = folder / kManifestName;
    writeText(manifest, manifestText(bytes, {}, keep));
    // Packed without patches first; every byte that still differs becomes part of a patch.
    auto packed = packSources(folder);
    std::vector<Patch> patches;
    for (std::size_t i = 0; i < kImageSize;) {
        if (packed[i] == bytes[i]) {
            ++i;
            continue;
        }
        // A patch never crosses its region's end, so each patch is named by one region and an
        // offset within it.
        const Region& region = regionAt(i);
        const std::size_t regionEnd = region.offset + region.size;
        std::size_t end = i + 1;
        // Runs a few equal bytes apart become one patch.
        for (std::size_t j = end; j < regionEnd && j < end + 8; ++j) {
            // end grows with each differing byte, which also moves the loop's bound. E.g.
            // differences at 10 and 13 give one 4-byte patch, since the two equal bytes between
            // them are fewer than 8.
            if (packed[j] != bytes[j]) end = j + 1;
        }
        // Keeps merging while fewer than 8 equal bytes lie before the next difference. A gap of 8
        // equal bytes, or the region's end, closes the patch.
        while (end < regionEnd) {
            std::size_t next = end;
            while (next < regionEnd && next < end + 8 && packed[next] == bytes[next]) ++next;
            if (next >= regionEnd || next >= end + 8) break;
            end = next + 1;
        }
        // The patch carries the image's own bytes over its whole span, equal bytes included.
        patches.push_back(Patch{region.name, i - region.offset, std::span<const std::uint8_t>(bytes).subspan(i, end - i)});
        i = end;
    }
    // Repacked only when patches were added; the comparison below checks whichever pack came last.
    if (!patches.empty()) {
        writeText(manifest, manifestText(bytes, patches, keep));
        packed = packSources(folder);
    }
    if (packed != bytes) {
        // Reports the first byte that still differs, by region name and offset within that region.
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(packed, bytes).in1 - packed.begin());
        throw InputError(fmt::format("{}: the sources written do not pack back to the image (first at {} byte {})",
                                     output.string(), regionAt(at).name, at - regionAt(at).offset));
    }
    swap.commit();
}

}  // namespace retrace::host::authoring
