// The built-in intro, packed at build time from demo/: within every limit, and showing off
// every command of the script.
#include <gtest/gtest.h>

#include <set>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/check.hpp"
#include "host/builtin/builtin_intro.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// Each finding checkImage reports for the packed intro becomes its own failure, so a clean image
// passes with no findings at all.
TEST(BuiltinIntro, KeepsEveryLimit) {
    for (const auto& f : a::checkImage(host::builtinIntro())) ADD_FAILURE() << a::formatFinding(f);
}

TEST(BuiltinIntro, UsesEveryCommandTilesInSlideOutAndAColourEndScreen) {
    Image image;
    std::ranges::copy(host::builtinIntro(), image.bytes.begin());
    const auto v = image.view();
    const auto pass = a::walkScript(v.scrollScript());
    ASSERT_TRUE(pass.restartFound);
    std::set<std::uint8_t> commands;
    // Scans only up to the restart point walkScript found; 0xFA and 0xFD are followed by three
    // operand bytes, which are skipped so they are not mistaken for commands.
    for (std::size_t i = 0; i <= pass.restartAt; ++i) {
        const auto b = v.scrollScript()[i];
        if (b == 0xFA || b == 0xFD) {
            commands.insert(b);
            i += 3;
        } else if (b == 0xE7 || b == 0xF2 || b == 0xF3 || b == 0xFB || b == 0xFC) {
            commands.insert(b);
        }
    }
    EXPECT_EQ(commands, (std::set<std::uint8_t>{0xE7, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD}));
    EXPECT_EQ(v.introEffect(), 3);
    EXPECT_EQ(v.outroEffect(), 4);
    ASSERT_GT(v.endScreenLength(), 0);
    std::set<std::uint8_t> attributes;
    // Odd indices of the end screen are taken as attribute bytes, and at least three different
    // values must appear among them.
    for (std::size_t i = 1; i < v.endScreenLength(); i += 2) attributes.insert(v.endScreen()[i]);
    EXPECT_GE(attributes.size(), 3u);
}

}  // namespace
}  // namespace retrace::test::authoring
