#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/session/runner.hpp"
#include "host/window/inspector.hpp"
#include "host/window/window_player.hpp"
#include "machine/machine.hpp"
#include "support/show_harness.hpp"

namespace retrace::test {
namespace {

using host::window::InspectorState;

// Runs the image headless for `frames` frames and keeps the inspector's state after each.
std::vector<InspectorState> inspectEveryFrame(const TestImage& image, std::uint64_t frames) {
    std::vector<InspectorState> states;
    host::RunSetup setup;
    setup.frameLimit = frames;
    setup.afterFrame = [&](const machine::Machine& pc, std::uint64_t frame) {
        states.push_back(host::window::readInspector(pc, frame));
    };
    host::runIntro(std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size()),
                   setup);
    return states;
}

bool hasLine(const std::vector<std::string>& lines, std::string_view text) {
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The frame at which the script's {faster} (byte 2) has been read and the glyph after it drawn:
// the panel shows that frame's number and time, the new speed, the script byte under the caret
// with the text around it, the commands still to come, and the band's rows; a frame after the
// {cycle}, the cycle.
TEST(WindowInspector, ShowsThePlayersStateAfterAFrame) {
    TestImage image;
    image.glyphs(16, 16).speed(2).bandAt(180 * 320);
    image.script({'A', 'B', 0xF2, 'C', 0xFA, 16, 32, 2, 'D', 0xE7});
    const auto states = inspectEveryFrame(image, 600);

    const auto atC = std::ranges::find_if(states, [](const InspectorState& s) { return s.scriptPos == 3; });
    ASSERT_NE(atC, states.end()) << "the script never reached its byte 3";
    EXPECT_EQ(atC->speed, 3);
    const auto lines = host::window::inspectorLines(*atC, false);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find("  ")), "frame " + std::to_string(atC->frame));
    EXPECT_TRUE(hasLine(lines, fmt::format("{:.2f} s", static_cast<double>(atC->frame) / 70.086))) << lines[0];
    EXPECT_TRUE(hasLine(lines, "script byte 3 of 4000"));
    // The text around: 12 bytes before the caret, "ABC" ending under it, the command as a diamond.
    const auto caret = lines[4].find('^');
    ASSERT_NE(caret, std::string::npos);
    EXPECT_EQ(lines[3].substr(caret - 3, 4), std::string("AB\x04") + "C");
    EXPECT_TRUE(hasLine(lines, "speed 3  due counter"));
    EXPECT_TRUE(hasLine(lines, "@4    {cycle 16 32 2}"));
    EXPECT_TRUE(hasLine(lines, "@9    {restart}"));
    EXPECT_TRUE(hasLine(lines, "band rows 180-195 (16 rows)"));
    EXPECT_TRUE(hasLine(lines, "colour cycles: none"));
    EXPECT_FALSE(hasLine(lines, "PAUSED"));
    EXPECT_TRUE(hasLine(host::window::inspectorLines(*atC, true), "PAUSED"));

    const auto atD = std::ranges::find_if(states, [](const InspectorState& s) { return s.scriptPos == 8; });
    ASSERT_NE(atD, states.end()) << "the script never reached its byte 8";
    const auto later = host::window::inspectorLines(*atD, false);
    EXPECT_TRUE(hasLine(later, "colour cycles: 1"));
    EXPECT_TRUE(hasLine(later, "16-31 every 3, next in"));
    // The restart is next, then reading goes on at byte 0: the {faster} comes again, once.
    EXPECT_TRUE(hasLine(later, "@9    {restart}"));
    EXPECT_TRUE(hasLine(later, "@2    {faster}"));
    EXPECT_EQ(std::ranges::count_if(later, [](const std::string& l) { return l.find("{restart}") != std::string::npos; }), 1);

    // The DAC as the display shows it: the picture's palette is in it once the show is on.
    const auto dacThen = [&] {
        std::array<std::uint8_t, 768> dac{};
        host::RunSetup setup;
        setup.frameLimit = atD->frame + 1;
        setup.afterFrame = [&](const machine::Machine& m, std::uint64_t) { dac = m.vga().dac(); };
        host::runIntro(std::span<const std::uint8_t, player::content::kImageSize>(image.bytes().data(), image.bytes().size()), setup);
        return dac;
    }();
    EXPECT_EQ(atD->dac, dacThen);
}

// A band that runs below row 199 says which rows are not shown; a script not read yet says so.
TEST(WindowInspector, BandBelowTheScreenAndScriptNotReadYet) {
    InspectorState s;
    s.glyphWidth = 32;
    s.glyphHeight = 24;
    s.bandScreenOffset = 190 * 320;
    const auto lines = host::window::inspectorLines(s, false);
    EXPECT_TRUE(hasLine(lines, "band rows 190-213 (24 rows)"));
    EXPECT_TRUE(hasLine(lines, "rows 200-213 lie below the screen"));
    EXPECT_TRUE(hasLine(lines, "script: not read yet"));
    for (const auto& l : lines) EXPECT_LE(l.size(), static_cast<std::size_t>(host::window::kPanelColumns)) << l;
}

// With the script's map (a source folder), the place is the file, line and column with the
// source line around it, and the next commands are the tags as written, a {pause} once.
TEST(WindowInspector, SaysTheScriptsPlaceInTheSourcesTerms) {
    InspectorState s;
    s.scriptPos = 1;
    s.glyphWidth = 16;
    s.glyphHeight = 16;
    // "AB{pause 2}C{restart}" at speed 1: A B {slower} space space {faster} C {restart}.
    const std::vector<std::uint8_t> bytes{'A', 'B', 0xF3, ' ', ' ', 0xF2, 'C', 0xE7};
    std::ranges::copy(bytes, s.script.begin());
    host::ScriptMap map;
    map.file = "script.txt";
    map.lines = {"# a comment", "AB{pause 2}C{restart}"};
    map.places = {{2, 1}, {2, 2}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 12}, {2, 13}};
    const auto lines = host::window::inspectorLines(s, false, &map);
    EXPECT_TRUE(hasLine(lines, "script.txt:2:2 (byte 1)"));
    const auto caret = std::ranges::find_if(lines, [](const std::string& l) { return l.find('^') != std::string::npos; });
    ASSERT_NE(caret, lines.end());
    const auto column = caret->find('^');
    EXPECT_EQ((caret - 1)->substr(column - 1, 12), "AB{pause 2}C");
    EXPECT_TRUE(hasLine(lines, "  2:3     {pause 2}"));
    EXPECT_TRUE(hasLine(lines, "  2:13    {restart}"));
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.find("{pause 2}") != std::string::npos &&
                                                                              l.find("2:3") != std::string::npos; }),
              1);
}

// The watch's error bar never takes more than 6 rows of 80 characters.
TEST(WindowStatusBar, AtMostSixRowsOf80CutWithAnEllipsis) {
    const std::string word(80, 'x');
    EXPECT_EQ(host::window::statusRows(std::string(80, 'a')), std::vector<std::string>{std::string(80, 'a')});
    const auto rows = host::window::statusRows(word + " " + word + " " + word + " " + word + " " + word + " " + word + " x");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5], std::string(79, 'x') + '\x01');
}

}  // namespace
}  // namespace retrace::test
