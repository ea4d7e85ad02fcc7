// The live show's seek: a run goes unpaced to its frame, or to the first read of a line of the
// script, and is paced by the host's clock from there on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/session/live_show.hpp"
#include "machine/machine.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"

namespace retrace::test {
namespace {

using player::content::kImageSize;

// Stops the show after `last` frames; keeps the retraces it was asked to wait for, and the
// script map each frame came with.
class RecordingHost final : public host::LiveHost {
public:
    explicit RecordingHost(std::uint64_t last) : last_(last) {}
    void beginRun(machine::Machine& pc) override { pc_ = &pc; }
    void frameDone(const machine::Machine&, std::uint64_t frame, host::SourcesStatus status) override {
        script = status.script;
        if (frame + 1 >= last_) pc_->requestStop();
    }
    void requestRestart(host::Restart) override {}
    host::Restart takeRestart() override { return host::Restart::None; }
    void frameCompleted(const machine::Frame&) override {}
    [[nodiscard]] bool wantsPixels() const override { return false; }
    void keysAfterFrame(std::int64_t, machine::ScanCodes&) override {}
    void waitForRetrace(std::uint64_t n) override { waited.push_back(n); }

    std::vector<std::uint64_t> waited;
    std::shared_ptr<const host::ScriptMap> script;

private:
    std::uint64_t last_;
    machine::Machine* pc_ = nullptr;
};

// A script of "AB" on line 1, 60 glyphs of line 2, "C" on line 3, then the restart: the band
// reads a new glyph every 8 frames at speed 2.
struct Script {
    std::vector<std::uint8_t> image = player::content::makeBlankImage();
    std::shared_ptr<host::ScriptMap> map = std::make_shared<host::ScriptMap>();
    Script() {
        const player::content::ContentImage view(std::span<std::uint8_t, kImageSize>(image.data(), kImageSize));
        std::vector<std::uint8_t> bytes{'A', 'B'};
        map->places = {{1, 1}, {1, 2}};
        for (int i = 0; i < 60; ++i) {
            bytes.push_back('x');
            map->places.push_back({2, i + 1});
        }
        bytes.push_back('C');
        map->places.push_back({3, 1});
        bytes.push_back(0xE7);
        map->places.push_back({3, 2});
        std::ranges::copy(bytes, view.scrollScript().begin());
        map->lines = {"AB", std::string(60, 'x'), "C{restart}"};
    }
    [[nodiscard]] std::span<const std::uint8_t, kImageSize> span() const {
        return std::span<const std::uint8_t, kImageSize>(image.data(), kImageSize);
    }
};

TEST(LiveShow, ASeekRunsUnpacedToItsFrame) {
    const Script s;
    RecordingHost host(500);
    host::ShowSources sources{nullptr, host::SeekTarget{300, std::nullopt}};
    (void)host::runLiveShow(s.span(), host, {nullptr, nullptr, nullptr, &sources});
    ASSERT_FALSE(host.waited.empty());
    EXPECT_EQ(host.waited.front(), 301u) << "the first retrace waited for ends the seek's frame";
    EXPECT_GE(host.waited.size(), 150u);
}

TEST(LiveShow, ASeekToAScriptLineEndsWhereTheLineIsFirstRead) {
    const Script s;
    std::uint64_t unseeked = 0;
    {
        // Unpaced to line 3: the run waits for no retrace before "C" is read.
        RecordingHost host(2000);
        host::ShowSources sources{[&s] { return s.map; }, host::SeekTarget{std::nullopt, 3}};
        (void)host::runLiveShow(s.span(), host, {nullptr, nullptr, nullptr, &sources});
        ASSERT_FALSE(host.waited.empty());
        unseeked = host.waited.front();
        EXPECT_EQ(host.script, s.map) << "each frame carries the run's script map";
    }
    // Line 2 is read earlier, and line 3 past 60 glyphs of it.
    RecordingHost host(2000);
    host::ShowSources sources{[&s] { return s.map; }, host::SeekTarget{std::nullopt, 2}};
    (void)host::runLiveShow(s.span(), host, {nullptr, nullptr, nullptr, &sources});
    ASSERT_FALSE(host.waited.empty());
    EXPECT_LT(host.waited.front() + 60 * 7, unseeked) << "line 2 at " << host.waited.front() << ", line 3 at " << unseeked;
    EXPECT_GT(host.waited.front(), 0u);
}

}  // namespace
}  // namespace retrace::test
