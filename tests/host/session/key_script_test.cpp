// Key scripts as a saved session writes them: whatever bytes a keyboard delivered, after
// whichever frames, come back from the text byte for byte; raw:XX carries a byte alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/errors.hpp"
#include "host/session/key_script.hpp"
#include "support/show_harness.hpp"

namespace retrace::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes a key script delivers after each of frames 0..last.
std::vector<Bytes> delivered(const std::vector<KeyEvent>& events, std::int64_t last) {
    KeyScript script(events);
    std::vector<Bytes> out;
    for (std::int64_t f = 0; f <= last; ++f) {
        machine::ScanCodes codes;
        script.keysAfterFrame(f, codes);
        out.emplace_back(codes.bytes.begin(), codes.bytes.begin() + static_cast<std::ptrdiff_t>(codes.count));
    }
    return out;
}

struct SavedCase {
    std::vector<KeyEvent> events;
    std::string text;
};

class SavedKeys : public testing::TestWithParam<SavedCase> {};

TEST_P(SavedKeys, TheTextDeliversTheSameBytesAfterTheSameFrames) {
    const auto& c = GetParam();
    const std::string text = keyScriptText(c.events);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(delivered(parseKeyScript(text), 12), delivered(c.events, 12));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SavedKeys,
    testing::Values(
        SavedCase{{{3, {0x01, 0x81}}}, "esc@3"},
        SavedCase{{{0, {0x4A}}, {5, {0x4A}}, {9, {0xCA}}}, "+kpminus@0,+kpminus@5,-kpminus@9"},  // held, repeated
        SavedCase{{{2, {0xE0, 0x48, 0xE0, 0xC8}}}, "up@2"},
        SavedCase{{{2, {0xE0, 0x2A, 0xE0, 0x48}}}, "+sc:E02A@2,+up@2"},  // the fake shift before an arrow
        SavedCase{{{4, {0x1E, 0x9F}}}, "+a@4,-s@4"},                     // a press, another key's release
        SavedCase{{{1, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}},            // Pause
                  "raw:E1@1,+lctrl@1,+numlock@1,raw:E1@1,-lctrl@1,-numlock@1"},
        SavedCase{{{7, {0xE0}}, {8, {0x80, 0x00, 0xFF}}}, "raw:E0@7,raw:80@8,raw:00@8,-sc:7F@8"},
        SavedCase{{{6, {0x3B, 0xBB, 0x44, 0x57, 0x0B, 0x8B}}}, "f1@6,+f10@6,+f11@6,0@6"},
        SavedCase{{{6, {0xE0, 0x1C, 0xE0, 0x9C, 0x1C}}}, "kpenter@6,+enter@6"}),
    [](const testing::TestParamInfo<SavedCase>& p) { return std::to_string(p.index); });

TEST(KeyScript, RawItemsTakeExactlyOneByteWrittenAsTwoHexDigits) {
    EXPECT_EQ(delivered(parseKeyScript("raw:e0@1,raw:1D@1"), 1), (std::vector<Bytes>{{}, {0xE0, 0x1D}}));
    for (const char* bad : {"raw:E@1", "raw:E0E0@1", "raw:@1", "raw:G0@1", "+raw:E0@1", "raw:E0@x"}) {
        EXPECT_THROW(parseKeyScript(bad), InputError) << bad;
    }
}

// Esc's two bytes given as raw items reach the key filter as Esc does: the show ends alike.
TEST(KeyScript, RawBytesReachTheKeyFilterAsTheyAre) {
    test::TestImage image;
    const auto named = test::runShow(image, "esc@5");
    const auto raw = test::runShow(image, "raw:01@5,raw:81@5");
    ASSERT_TRUE(named.outcome.exitCode.has_value());
    EXPECT_EQ(raw.outcome.exitCode, named.outcome.exitCode);
    EXPECT_EQ(raw.frames.size(), named.frames.size());
}

// The log keeps what the live source delivered, with its frames; at retrace 0 it asks nothing.
TEST(KeyLog, KeepsWhatTheLiveSourceDeliveredAfterEachFrame) {
    test::ByteKeys live;
    live.at(-1, {0x01}).at(0, {0x4E}).at(4, {0xE0, 0x48}).at(4, {0xCE});
    KeyLog log;
    log.attach(live);
    for (std::int64_t f = -1; f <= 5; ++f) {
        machine::ScanCodes codes;
        log.keysAfterFrame(f, codes);
    }
    const std::vector<KeyEvent> expected{{0, {0x4E}}, {4, {0xE0, 0x48, 0xCE}}};
    ASSERT_EQ(log.events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.events()[i].frame, expected[i].frame);
        EXPECT_EQ(log.events()[i].scanCodes, expected[i].scanCodes);
    }
}

}  // namespace
}  // namespace retrace::host
