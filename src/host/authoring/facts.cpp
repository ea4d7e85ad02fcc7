/*
 * Builds nlohmann ordered_json descriptions of a content image. imageFacts reads fields through a
 * ContentImage over a private copy of the bytes and adds derived figures: distinct glyph places,
 * first words, the restart point from walkScript, and checkImage findings split into broken limits
 * and warnings. imageDetails starts from imageFacts and adds the banner, slide speeds, tile order
 * names, the script pass and text, exit text figures and end screen rows. findingsJson turns
 * findings into objects, adding the source file, line and column when a finding's script byte has
 * a known place.
 */
#include "host/authoring/facts.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "host/authoring/script_bytes.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/text_input.hpp"
#include "host/authoring/tile_orders.hpp"
#include "host/common/cp437.hpp"
#include "player/scroller/script.hpp"

namespace retrace::host::authoring {
namespace {

using json = nlohmann::ordered_json;
using player::content::ContentImage;

// Only value 2 has a name; every other start value reads as "none".
const char* startName(unsigned e) { return e == 2 ? "fade" : "none"; }
// Values outside 1..4 read as "none".
const char* introName(unsigned e) {
    switch (e) {
        case 1: return "instant";
        case 2: return "fade";
        case 3: return "tiles";
        case 4: return "slide";
        default: return "none";
    }
}
// Value 1 has no outro name and falls to "none" with the other unlisted values.
const char* outroName(unsigned e) {
    switch (e) {
        case 2: return "fade";
        case 3: return "tiles";
        case 4: return "slide";
        default: return "none";
    }
}

std::string cp437Text(std::span<const std::uint8_t> bytes) {
    std::string s;
    // Zero bytes become spaces so the characters keep their column positions.
    for (const auto b : bytes) appendUtf8(s, b == 0 ? ' ' : cp437ToUnicode(b));
    return s;
}

json orderJson(std::span<const std::uint8_t> order) {
    const auto name = tileOrderName(order);
    // An order that tileOrderName does not recognise becomes JSON null.
    return name.empty() ? json(nullptr) : json(std::string(name));
}

// A copy the content view can read (it takes mutable bytes).
struct View {
    // Declared before image so that the vector is filled before image takes its span over it.
    std::vector<std::uint8_t> bytes;
    ContentImage image;
    explicit View(ImageSpan in)
        : bytes(in.begin(), in.end()),
          image(std::span<std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size())) {}
};

}  // namespace

// Zero bytes and spaces are word breaks, and runs of them collapse to one space. chars counts code
// page characters, not UTF-8 bytes. A character beyond maxChars stops the walk and cuts back to
// the last word's end. With maxChars 5, "ab cdef" stops at 'e' and gives "ab". A first word longer
// than maxChars gives an empty string.
std::string firstWords(std::span<const std::uint8_t> script, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    std::size_t lastWordEnd = 0;
    bool space = true;  // no leading space
    bool cut = false;
    forEachTextByte(script, [&](std::size_t, std::uint8_t b) {
        if (b == 0 || b == ' ') {
            if (!space) {
                // Records the output length before this separator, so a cut drops the separator
                // and the partial word after it.
                lastWordEnd = out.size();
                out += ' ';
                ++chars;
            }
            space = true;
            return true;
        }
        if (chars >= maxChars) {
            cut = true;
            return false;
        }
        appendUtf8(out, cp437ToUnicode(b));
        ++chars;
        space = false;
        return true;
    });
    if (cut) {
        out.resize(lastWordEnd);
        return out;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

json imageFacts(ImageSpan bytes) {
    const View view(bytes);
    const auto& image = view.image;
    std::set<std::uint16_t> places;
    // Counts distinct glyph offsets across all 256 character codes; codes that share a glyph count
    // once.
    for (int c = 0; c < 256; ++c) places.insert(image.glyphOffset(static_cast<std::uint8_t>(c)));
    const auto pass = walkScript(image.scrollScript());
    const auto findings = checkImage(bytes);
    // Findings whose shows flag is false count as broken limits; the rest are reported as
    // warnings.
    const auto broken = static_cast<std::size_t>(std::ranges::count_if(findings, [](const Finding& f) { return !f.shows; }));
    // ordered_json keeps the keys in the order written here.
    return json{
        {"startEffect", image.startEffect()},
        {"introEffect", image.introEffect()},
        {"outroEffect", image.outroEffect()},
        {"effects",
         {{"start", startName(image.startEffect())},
          {"intro", introName(image.introEffect())},
          {"outro", outroName(image.outroEffect())}}},
        {"glyphWidth", image.glyphWidth()},
        {"glyphHeight", image.glyphHeight()},
        {"glyphPlaces", places.size()},
        {"bandScreenOffset", image.bandScreenOffset()},
        {"scrollSpeed", image.scrollSpeed()},
        {"firstWords", firstWords(image.scrollScript())},
        {"scriptRestartAt", pass.restartFound ? json(pass.restartAt) : json(nullptr)},
        {"ok", broken == 0},
        {"limitsBroken", broken},
        {"warnings", findings.size() - broken},
    };
}

json imageDetails(ImageSpan bytes) {
    json facts = imageFacts(bytes);
    // imageFacts's view is local to it, so a second copy is made here and walkScript runs again.
    const View view(bytes);
    const auto& image = view.image;
    std::string banner;
    for (const auto b : image.banner()) {
        if (b != 0) appendUtf8(banner, cp437ToUnicode(b));
    }
    facts["banner"] = banner;
    facts["introSlideSpeed"] = image.introSlideSpeed();
    facts["outroSlideSpeed"] = image.outroSlideSpeed();
    facts["tileOrderIn"] = orderJson(image.tileOrderIn());
    facts["tileOrderOut"] = orderJson(image.tileOrderOut());
    const auto pass = walkScript(image.scrollScript());
    facts["script"] = {{"drawable", pass.drawable},
                       {"commands", pass.commands},
                       {"speedChange", pass.speedChange},
                       {"cyclesLeftRunning", pass.cycleChange},
                       {"text", scriptToText(image.scrollScript(), image.scrollSpeed())}};
    const auto exitText = image.exitFeedText();
    // The exit text ends at the first '$'. Without one, the length is null and the line breaks are
    // counted over the whole field.
    const auto dollar = std::ranges::find(exitText, std::uint8_t{'$'});
    facts["exitTextLength"] = dollar == exitText.end() ? json(nullptr) : json(dollar - exitText.begin());
    facts["exitLineBreaks"] = std::count(exitText.begin(), dollar, std::uint8_t{0x0A});
    const unsigned endLength = image.endScreenLength();
    facts["endScreenLength"] = endLength;
    json rows = json::array();
    const auto screen = image.endScreen();
    // At most 4000 bytes are shown. A partial last row keeps only the cells that fit: a length of
    // 170 gives one full row and a second row of 5 characters.
    const unsigned shown = std::min(endLength, 4000u);
    for (unsigned r = 0; r * 160 < shown; ++r) {
        std::vector<std::uint8_t> chars;
        for (unsigned c = 0; c < 80 && r * 160 + c * 2 < shown; ++c) chars.push_back(screen[r * 160 + c * 2]);
        std::string row = cp437Text(chars);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    facts["endScreenRows"] = rows;
    return facts;
}

json findingsJson(std::span<const Finding> findings, std::string_view scriptFile, std::span<const TextPos> scriptPlaces) {
    json out = json::array();
    for (const auto& f : findings) {
        json item{{"where", f.where}, {"value", f.value}, {"limit", f.limit},
                  {"scriptByte", f.scriptByte ? json(*f.scriptByte) : json(nullptr)}};
        // scriptPlaces maps a script byte to its source position; a byte past its end gets no
        // "source" entry.
        if (f.scriptByte && *f.scriptByte < scriptPlaces.size()) {
            const TextPos at = scriptPlaces[*f.scriptByte];
            item["source"] = {{"file", std::string(scriptFile)}, {"line", at.line}, {"column", at.column}};
        }
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace retrace::host::authoring
