/*
 * Checks a content image against the limits the player needs and reports each problem as a
 * Finding. checkImage builds an ImageCheck, which reads the glyph size and start speed and marks
 * every colour the picture or font sheet uses. It then runs its steps in a fixed order. scriptPass
 * must come before glyphsDrawn and lastColumnCut, since it returns the drawn codes and fills the
 * speeds those steps read. All findings pass through Findings, which keeps the first of each kind
 * and counts the repeats. walkScript is a separate, lighter tally of a script up to its first
 * restart.
 */
#include "host/authoring/check.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "host/authoring/script_text.hpp"
#include "player/scroller/script.hpp"

namespace retrace::host::authoring {
namespace {

namespace cmd = player::scroller::command;
namespace f = player::content::field;
using player::content::kScriptSize;

// An add beyond this many active cycles is reported and not counted.
constexpr std::size_t kMaxCycles = 20;

// Reads a little-endian 16-bit value, so at + 1 must lie within b.
std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Falls back to the byte's hex value when commandName returns an empty name.
std::string scriptWhere(std::size_t pos, std::uint8_t b) {
    const auto name = commandName(b);
    if (name.empty()) return fmt::format("script byte {} (0x{:02X})", pos, b);
    return fmt::format("script byte {} {{{}}}", pos, name);
}

// Keeps the first finding of a kind and counts the rest, so a long run of bad bytes reads as
// one line.
class Findings {
public:
    // try_emplace inserts a zero count only for a new kind. Only then is the finding kept and the
    // kind appended to the order. Later adds of that kind only raise the count.
    void add(std::string kind, Finding finding) {
        auto [it, fresh] = counts_.try_emplace(kind, 0);
        if (fresh) {
            order_.push_back(kind);
            first_.emplace(kind, std::move(finding));
        }
        ++it->second;
    }
    // Kinds come out in the order they first arose. For example, three "speed" findings give the
    // first one with "; and 2 more like it" appended to its limit.
    std::vector<Finding> list() const {
        std::vector<Finding> out;
        for (const auto& kind : order_) {
            Finding fnd = first_.at(kind);
            const int more = counts_.at(kind) - 1;
            if (more > 0) fnd.limit += fmt::format("; and {} more like it", more);
            out.push_back(std::move(fnd));
        }
        return out;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, int> counts_;
    std::map<std::string, Finding> first_;
};

}  // namespace

std::string formatFinding(const Finding& finding) {
    // A finding that shows wrong breaks no limit, so its limit text reads as an explanation rather
    // than "(limit: ...)".
    if (finding.shows) return fmt::format("{}: {}: {}", finding.where, finding.value, finding.limit);
    return fmt::format("{}: {} (limit: {})", finding.where, finding.value, finding.limit);
}

std::string formatFinding(const Finding& finding, std::string_view scriptFile, std::span<const TextPos> scriptPlaces) {
    // Uses the plain form when the finding has no script byte or that byte lies past the known
    // places.
    if (!finding.scriptByte || *finding.scriptByte >= scriptPlaces.size()) return formatFinding(finding);
    const TextPos at = scriptPlaces[*finding.scriptByte];
    return fmt::format("{}:{}:{}: {}", scriptFile, at.line, at.column, formatFinding(finding));
}

unsigned glyphAdvance(unsigned speed, unsigned width) {
    // Only the low byte of width - 1 counts. For speed 3 and width 10: due is 9, the ceiling of
    // 9/3 is 3, and the result is 9, which is width - 1. For width 1, due is 0 and the max gives
    // one step of the speed.
    const unsigned due = (width - 1) & 0xFFu;
    return std::max(1u, (due + speed - 1) / speed) * speed;
}

ScriptPass walkScript(std::span<const std::uint8_t> script) {
    ScriptPass pass;
    for (std::size_t pos = 0; pos < script.size(); ++pos) {
        const std::uint8_t b = script[pos];
        if (!player::scroller::isCommand(b)) {
            ++pass.drawable;
            continue;
        }
        ++pass.commands;
        // Skipping the operands here means restartAt is taken after any operands of the restart.
        pos += static_cast<std::size_t>(player::scroller::operandCount(b));
        switch (b) {
            case cmd::kRestart:
                pass.restartFound = true;
                pass.restartAt = pos;
                return pass;
            case cmd::kSpeedUp: ++pass.speedChange; break;
            case cmd::kSpeedDown: --pass.speedChange; break;
            case cmd::kAddCycle: ++pass.cycleChange; break;
            case cmd::kCopyPalette: break;
            // Any command not named above, the drops among them, counts as stopping a cycle.
            default: --pass.cycleChange; break;
        }
    }
    return pass;
}

namespace {

// The checks of one image, a step a method; every finding goes to `out`.
class ImageCheck {
public:
    explicit ImageCheck(std::span<const std::uint8_t, player::content::kImageSize> checked)
        : image(checked), width(word(checked, f::kGlyphWidth)), height(word(checked, f::kGlyphHeight)),
          speed0(word(checked, f::kScrollSpeed)) {
        // Each pixel byte is a colour index, so both sheets together mark which of the 256 colours
        // appear.
        for (const auto p : checked.subspan(f::kPicture, player::content::kPictureSize)) used[p] = true;
        for (const auto p : checked.subspan(f::kFontSheet, player::content::kFontSheetSize)) used[p] = true;
    }

    void startValues();
    void glyphsAndBand();
    // One pass of the script, as the player reads it; returns the codes drawn, each with the
    // position it is first drawn at.
    std::map<std::uint8_t, std::size_t> scriptPass();
    void glyphsDrawn(const std::map<std::uint8_t, std::size_t>& drawn);
    void lastColumnCut(const std::map<std::uint8_t, std::size_t>& drawn);
    void endScreenAndExitText();
    void transitions();
    void picturePalette();

    Findings out;

private:
    void add(std::string kind, std::string where, std::string value, std::string limit) {
        // The field is the text up to the first space or '['. For example, "tileOrderIn[5]" gives
        // "tileOrderIn".
        std::string fieldName = where.substr(0, where.find_first_of(" ["));
        out.add(std::move(kind), Finding{std::move(where), std::move(value), std::move(limit), {}, std::move(fieldName), false});
    }
    void addScript(std::string kind, std::size_t at, std::string where, std::string value, std::string limit) {
        out.add(std::move(kind), Finding{std::move(where), std::move(value), std::move(limit), at, {}, false});
    }

    // A cycle or copy over colours no pixel has changes nothing on screen.
    void unusedColours(std::size_t at, std::uint8_t b, unsigned first, unsigned end) {
        // The range is half-open, [first, end). Callers pass end at most 256.
        if (std::any_of(used.begin() + first, used.begin() + end, [](bool u) { return u; })) return;
        const std::string what = b == cmd::kAddCycle ? "cycles" : "copies into";
        out.add("unusedColours",
                Finding{scriptWhere(at, b), fmt::format("it {} colours {}..{}", what, first, end - 1),
                        "no pixel of the picture or the font sheet has any of them, so nothing on screen changes: "
                        "check the range against the palette's positions",
                        at, {}, true});
    }

    std::span<const std::uint8_t, player::content::kImageSize> image;
    const unsigned width;
    const unsigned height;
    const unsigned speed0;
    std::array<bool, 256> used{};  // colours some pixel of the picture or the font sheet has
    // The scroll speeds of a pass: the start speed, then each change and its script position;
    // only those a drawable byte follows before the next change move the band.
    struct Speed {
        unsigned speed;
        // No position for the start speed.
        std::optional<std::size_t> at;
        // Set when a drawable byte is read while this speed is the latest.
        bool draws = false;
    };
    std::vector<Speed> speeds;
};

// Start values the player relies on.
void ImageCheck::startValues() {
    if (word(image, f::kScriptPos) != 0xFFFF) {
        add("scriptPos", "scriptPos", fmt::format("0x{:04X}", word(image, f::kScriptPos)), "start value 0xFFFF, so that reading starts at byte 0");
    }
    if (word(image, f::kCycleTop) != 0xFFFF) {
        add("cycleTop", "cycleTop", fmt::format("0x{:04X}", word(image, f::kCycleTop)), "start value 0xFFFF: no cycle active");
    }
    if (image[f::kFadeOutSteps] != 64) add("fadeOutSteps", "fadeOutSteps", std::to_string(image[f::kFadeOutSteps]), "start value 64");
    if (image[f::kFadeInSteps] != 64) add("fadeInSteps", "fadeInSteps", std::to_string(image[f::kFadeInSteps]), "start value 64");
}

void ImageCheck::glyphsAndBand() {
    // The width is a 16-bit word, so values up to 65535 reach this check.
    if (width < 1 || width > 255) add("glyphWidth", "glyphWidth", std::to_string(width), "1..255");
    if (height < 1) add("glyphHeight", "glyphHeight", "0", "at least 1");
    // For example, width 50 and height 50 give 370 x 50 = 18500, which passes. Height 51 gives
    // 18870, which is reported.
    if ((320 + width) * height > player::content::kBandBufferSize) {
        add("band", "glyphHeight", std::to_string(height),
            fmt::format("(320 + glyphWidth {}) x glyphHeight at most 18500, here {}", width, (320 + width) * height));
    }
    const unsigned bandOffset = word(image, f::kBandScreenOffset);
    // Running past 65536 breaks a limit. Reaching only past the picture's size is reported as a
    // band shown cut off.
    if (bandOffset + height * 320 > 65536) {
        add("bandScreenOffset", "bandScreenOffset", std::to_string(bandOffset),
            fmt::format("bandScreenOffset + glyphHeight {} x 320 at most 65536, here {}", height, bandOffset + height * 320));
    } else if (height > 0 && bandOffset + height * 320 > player::content::kPictureSize) {
        // Screen rows end at 199; what lies below is video memory no one sees.
        const unsigned top = bandOffset / 320;
        const unsigned bottom = (bandOffset + height * 320 - 1) / 320;
        // For example, if offset 61120 (row 191) with height 10 reaches this branch: bottom is
        // 64319 / 320 = 200, so hidden is min(10, 1) = 1 row.
        const unsigned hidden = std::min(height, bottom - 199);
        Finding finding{"bandScreenOffset", fmt::format("the band covers screen rows {}..{}", top, bottom),
                        fmt::format("the screen ends at row 199: the bottom {} of the glyphs' {} rows {} cut off", hidden,
                                    height, hidden == 1 ? "is" : "are"),
                        {}, "bandScreenOffset", true};
        out.add("bandBelow", std::move(finding));
    }
    if (speed0 > width) {
        add("speed", "scrollSpeed", std::to_string(speed0), fmt::format("0..glyphWidth ({})", width));
    }
    if (width + speed0 > 257) {
        add("speedSum", "scrollSpeed", std::to_string(speed0), fmt::format("glyphWidth {} + scrollSpeed at most 257", width));
    }
}

std::map<std::uint8_t, std::size_t> ImageCheck::scriptPass() {
    const auto script = image.subspan(f::kScrollScript, kScriptSize);
    unsigned speed = speed0;
    std::size_t active = 0;
    std::size_t drawable = 0;
    bool restart = false;
    std::map<std::uint8_t, std::size_t> drawn;  // code -> first position
    std::size_t pos = 0;
    // The start speed is the first entry, so a pass with no changes still has one speed to test.
    speeds.push_back({speed, std::nullopt});
    const auto checkSpeed = [&](std::size_t at, std::uint8_t b) {
        speeds.push_back({speed, at});
        if (speed > width) {
            addScript("speed", at, scriptWhere(at, b), fmt::format("scrollSpeed becomes {}", static_cast<std::uint16_t>(speed)),
                fmt::format("0..glyphWidth ({})", width));
        } else if (width + speed > 257) {
            addScript("speedSum", at, scriptWhere(at, b), fmt::format("scrollSpeed becomes {}", speed),
                fmt::format("glyphWidth {} + scrollSpeed at most 257", width));
        }
    };
    for (; pos < kScriptSize; ++pos) {
        const std::uint8_t b = script[pos];
        // Reading stops at the first restart, and pos keeps its position for the findings below.
        if (b == cmd::kRestart) {
            restart = true;
            break;
        }
        if (b == cmd::kSpeedUp || b == cmd::kSpeedDown) {
            // The cast wraps like the player's 16-bit speed. Slowing from 0 gives 65535, which
            // checkSpeed then reports as above the width.
            speed = static_cast<std::uint16_t>(b == cmd::kSpeedUp ? speed + 1 : speed - 1);
            checkSpeed(pos, b);
        } else if (player::scroller::operandCount(b) > 0) {
            // A command whose operands would run past the last byte ends the pass as if no restart
            // were found. For example, a 3-operand command at 3997 gives 4000, which stops the
            // pass.
            if (pos + static_cast<std::size_t>(player::scroller::operandCount(b)) >= kScriptSize) {
                pos = kScriptSize;
                break;
            }
            const unsigned p1 = script[pos + 1], p2 = script[pos + 2], p3 = script[pos + 3];
            if (b == cmd::kAddCycle) {
                // At the cap the add is reported and not counted, so active stays at 20 and later
                // drops still balance.
                if (active == kMaxCycles) {
                    addScript("cycles", pos, scriptWhere(pos, b), "a 21st cycle active at once", "at most 20 cycles active");
                } else {
                    ++active;
                }
                if (p2 <= p1) {
                    addScript("cycleRange", pos, scriptWhere(pos, b), fmt::format("end colour {} with first colour {}", p2, p1),
                        "end colour above first colour");
                } else {
                    unusedColours(pos, b, p1, p2);
                }
            } else {
                if (p2 <= p1) {
                    addScript("copyRange", pos, scriptWhere(pos, b), fmt::format("end colour {} with first colour {}", p2, p1),
                        "end colour above first colour");
                } else if (p3 + (p2 - p1) > 256) {
                    addScript("copyDest", pos, scriptWhere(pos, b), fmt::format("{} colours to colour {} reach colour {}", p2 - p1, p3, p3 + (p2 - p1) - 1),
                        "destination + (end - first) at most 256");
                } else {
                    unusedColours(pos, b, p3, p3 + (p2 - p1));
                }
            }
            pos += static_cast<std::size_t>(player::scroller::operandCount(b));
        } else if (b == cmd::kDropCycle || b == cmd::kDropCycleRestore) {
            // A drop with none active is reported, and active never goes below zero.
            if (active == 0) {
                addScript("drop", pos, scriptWhere(pos, b), "no cycle is active", "a drop only while a cycle is active");
            } else {
                --active;
            }
        } else {
            ++drawable;
            // try_emplace keeps the first position a code is drawn at. Marking the latest speed as
            // drawing lets lastColumnCut skip speeds that draw nothing.
            drawn.try_emplace(b, pos);
            speeds.back().draws = true;
        }
    }
    if (!restart) {
        add("restart", "scrollScript", "reading passes byte 3999 without a {restart}",
            "a restart (0xE7) within the 4000 bytes, parameter bytes included");
    } else {
        if (drawable == 0) {
            addScript("progress", pos, fmt::format("script byte {} {{restart}}", pos), "no drawable byte before the first restart",
                "at least one drawable byte before it");
        }
        // For example, start 2 with two speed-ups and one slow-down ends at 3, and the advice is
        // {slower 1}.
        if (speed != speed0) {
            addScript("speedBalance", pos, fmt::format("script byte {} {{restart}}", pos),
                fmt::format("the speed ends a pass at {}, having started at {}", static_cast<std::uint16_t>(speed), speed0),
                fmt::format("speed changes of one pass add up to none, so that the show can run forever: add {{{} {}}} "
                            "before {{restart}}",
                            static_cast<std::uint16_t>(speed) > speed0 ? "slower" : "faster",
                            std::abs(static_cast<int>(static_cast<std::uint16_t>(speed)) - static_cast<int>(speed0))));
        }
        if (active != 0) {
            addScript("cycleBalance", pos, fmt::format("script byte {} {{restart}}", pos),
                fmt::format("{} cycle{} still active at the end of a pass", active, active == 1 ? "" : "s"),
                fmt::format("every cycle started in a pass is dropped in it, so that the show can run forever: add "
                            "{{drop}} before {{restart}}{}",
                            active == 1 ? "" : ", one for each"));
        }
    }
    return drawn;
}

void ImageCheck::glyphsDrawn(const std::map<std::uint8_t, std::size_t>& drawn) {
    // Height 0 is treated as one row, so a glyph's width is still checked against the sheet.
    const unsigned rows = std::max(height, 1u);
    for (const auto& [code, at] : drawn) {
        const unsigned offset = word(image, f::kGlyphOffsets + 2u * code);
        // For example, offset 63700 with height 2 and width 10 ends at 63700 + 320 + 10 = 64030.
        const unsigned end = offset + (rows - 1) * 320 + width;
        if (end > player::content::kFontSheetSize) {
            addScript(fmt::format("glyph{}", code), at, fmt::format("glyphOffsets[0x{:02X}] (first drawn at script byte {})", code, at),
                std::to_string(offset),
                fmt::format("offset + (glyphHeight - 1) x 320 + glyphWidth at most 64000, here {}", end));
        }
    }
}

void ImageCheck::lastColumnCut(const std::map<std::uint8_t, std::size_t>& drawn) {
    if (width < 2 || height == 0) return;
    const auto sheet = image.subspan(f::kFontSheet, player::content::kFontSheetSize);
    // A drawn glyph with pixels in its last column other than its top-left pixel's colour.
    std::optional<std::uint8_t> showing;
    for (const auto& [code, at] : drawn) {
        const unsigned offset = word(image, f::kGlyphOffsets + 2u * code);
        // Glyphs whose rows leave the sheet are skipped here, because glyphsDrawn already reports
        // them.
        if (offset + (height - 1) * 320 + width > player::content::kFontSheetSize) continue;
        for (unsigned y = 0; y < height && !showing; ++y) {
            // Each row's last pixel is compared with the top-left pixel. The first glyph, in code
            // order, with a difference is the one named.
            if (sheet[offset + y * 320 + width - 1] != sheet[offset]) showing = code;
        }
        if (showing) break;
    }
    if (!showing) return;
    for (const auto& [speed, at, draws] : speeds) {
        // Only a drawing speed whose advance is exactly width - 1 hides the column. The first such
        // speed is reported, once.
        if (!draws || speed == 0 || speed > width || glyphAdvance(speed, width) + 1 != width) continue;
        std::string cutting;
        // Lists the divisors of width - 1. For example, width 9 gives "1, 2, 4, 8", and each of
        // these advances exactly 8.
        for (unsigned s = 1; s < width; ++s) {
            if ((width - 1) % s == 0) cutting += fmt::format("{}{}", cutting.empty() ? "" : ", ", s);
        }
        // Printable ASCII codes are shown quoted, and others in hex.
        const std::string glyph = *showing > 0x20 && *showing < 0x7F ? fmt::format("\"{}\"", static_cast<char>(*showing))
                                                                      : fmt::format("0x{:02X}", *showing);
        // A change made in the script is placed at its command. The start speed is placed at the
        // scrollSpeed field.
        Finding finding{at ? scriptWhere(*at, image[f::kScrollScript + *at]) : std::string("scrollSpeed"),
                        fmt::format("speed {} draws each {}-wide glyph over the last column of the one before", speed, width),
                        fmt::format("that column never shows, and the glyph of {} has pixels there: use a speed that "
                                    "does not divide {} (these do: {}), or leave the glyphs' last column blank",
                                    glyph, width - 1, cutting),
                        at, at ? std::string() : std::string("scrollSpeed"), true};
        out.add("lastColumn", std::move(finding));
        return;
    }
}

void ImageCheck::endScreenAndExitText() {
    const unsigned endLength = word(image, f::kEndScreenLength);
    if (endLength > player::content::kEndScreenSize) add("endScreenLength", "endScreenLength", std::to_string(endLength), "at most 4000");
    const auto exitText = image.subspan(f::kExitFeedText, player::content::kExitFeedTextSize);
    // Without a '$' anywhere in its bytes, the exit text has no end within its field.
    if (std::ranges::find(exitText, std::uint8_t{'$'}) == exitText.end()) {
        add("exitFeedText", "exitFeedText", "no \"$\" in its 50 bytes", "a \"$\" ends the text within its 50 bytes");
    }
}

// The tile orders and slide speeds, where the chosen effects use them.
void ImageCheck::transitions() {
    for (const bool in : {true, false}) {
        const std::uint8_t effect = image[in ? f::kIntroEffect : f::kOutroEffect];
        const char* name = in ? "tileOrderIn" : "tileOrderOut";
        // Only effect value 3 has its tile order checked, for the intro and the outro in turn.
        if (effect != 3) continue;
        const auto order = image.subspan(in ? f::kTileOrderIn : f::kTileOrderOut, player::content::kTileOrderSize);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] > 0x9F) {
                add(name, fmt::format("{}[{}]", name, i), fmt::format("tile code 0x{:02X}", order[i]),
                    "codes 0x00..0x9F: tile row 0..9, column 0..15");
            }
        }
    }
    if (image[f::kIntroEffect] == 4) {
        const unsigned s = word(image, f::kIntroSlideSpeed);
        // Zero is rejected first, which also keeps the modulo from dividing by zero.
        if (s == 0 || 400 % s != 0) {
            add("introSlideSpeed", "introSlideSpeed", std::to_string(s), "divides 400: 1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 80, 100, 200, 400");
        }
    }
    if (image[f::kOutroEffect] == 4) {
        const unsigned s = word(image, f::kOutroSlideSpeed);
        if (s == 0 || s > 0x7FFF) add("outroSlideSpeed", "outroSlideSpeed", std::to_string(s), "1..32767");
    }
}

void ImageCheck::picturePalette() {
    const auto palette = image.subspan(f::kPicturePalette, player::content::kPaletteSize);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] > 63) {
            // The palette is RGB triples, so byte i is colour i / 3 and channel "RGB"[i % 3]. For
            // example, byte 7 is colour 2, G.
            add("palette", fmt::format("picturePalette colour {} {}", i / 3, "RGB"[i % 3]), std::to_string(palette[i]), "0..63");
        }
    }
}

}  // namespace

std::vector<Finding> checkImage(std::span<const std::uint8_t, player::content::kImageSize> image) {
    ImageCheck check(image);
    // Findings are listed in the order their kinds first arise, so this call order sets the
    // report's order.
    check.startValues();
    check.glyphsAndBand();
    const auto drawn = check.scriptPass();
    check.glyphsDrawn(drawn);
    check.lastColumnCut(drawn);
    check.endScreenAndExitText();
    check.transitions();
    check.picturePalette();
    return check.out.list();
}

}  // namespace retrace::host::authoring
