// play --watch's sources: a save packs again, a broken save keeps the last good image and
// says where it broke, and a fix brings the show back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/live_sources.hpp"
#include "host/common/errors.hpp"

namespace retrace::test::authoring {
namespace {

using namespace std::chrono_literals;
namespace a = host::authoring;

std::string scriptStart(const std::vector<std::uint8_t>& image, std::size_t n) {
    return {image.begin() + static_cast<std::ptrdiff_t>(field::kScrollScript),
            image.begin() + static_cast<std::ptrdiff_t>(field::kScrollScript + n)};
}

TEST(LiveSources, ASavePacksAgainAndABrokenOneKeepsTheLastGoodImage) {
    const ScratchFolder folder;
    folder.write("intro.toml", "[scroll]\nspeed = 1\n");
    folder.write("script.txt", "ONE{restart}");
    a::LiveSources live(folder.path());
    EXPECT_EQ(scriptStart(live.image(), 3), "ONE");
    EXPECT_FALSE(live.poll()) << "nothing changed yet";

    folder.write("script.txt", "TWO{restart}");
    EXPECT_TRUE(live.wait(5s));
    EXPECT_EQ(scriptStart(live.image(), 3), "TWO");
    EXPECT_EQ(live.error(), "");

    folder.write("script.txt", "THREE{restrat}");
    EXPECT_FALSE(live.wait(5s));
    EXPECT_EQ(scriptStart(live.image(), 3), "TWO") << "a broken save keeps the last good image";
    const std::string where = (folder.path() / "script.txt").string() + ":1:7: unknown tag {restrat}";
    EXPECT_EQ(live.error().substr(0, where.size()), where);

    folder.write("script.txt", "THREE{faster 9}{restart}");  // packs, but breaks a limit
    EXPECT_FALSE(live.wait(5s));
    EXPECT_NE(live.error().find("script.txt:1:16: {restart}: the speed ends a pass at 10"), std::string::npos) << live.error();

    folder.write("script.txt", "THREE{restart}");
    EXPECT_TRUE(live.wait(5s));
    EXPECT_EQ(scriptStart(live.image(), 5), "THREE");
    EXPECT_EQ(live.error(), "");
}

// The watch follows the folder's name: a folder put in its place (moved away and copied back,
// or unpacked again over it) is packed, and its later saves too.
TEST(LiveSources, AFolderPutInTheWatchedOnesPlaceIsWatchedFromThenOn) {
    const ScratchFolder folder;
    const auto sources = folder.path() / "w";
    std::filesystem::create_directory(sources);
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(sources / name, std::ios::binary) << text;
    };
    write("intro.toml", "[scroll]\nspeed = 1\n");
    write("script.txt", "ONE{restart}");
    a::LiveSources live(sources);
    std::filesystem::rename(sources, folder.path() / "w.old");
    std::filesystem::copy(folder.path() / "w.old", sources);
    write("script.txt", "TWO{restart}");
    EXPECT_TRUE(live.wait(5s));
    EXPECT_EQ(scriptStart(live.image(), 3), "TWO");
    write("script.txt", "SIX{restart}");
    EXPECT_TRUE(live.wait(5s)) << "a save in the new folder";
    EXPECT_EQ(scriptStart(live.image(), 3), "SIX");
}

TEST(LiveSources, OnlyASourceFolderIsWatched) {
    const ScratchFolder folder;
    folder.write("intro.toml", "[scroll]\nspeed = 1\n");
    EXPECT_THROW(a::LiveSources((folder.path() / "intro.toml")), host::InputError);
}

}  // namespace
}  // namespace retrace::test::authoring
