// Inputs the fuzz harnesses (fuzz/) found faults with, each run through the code it broke.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "authoring/authoring_fixtures.hpp"
#include "host/authoring/indexed_png.hpp"
#include "host/authoring/locate.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// Returns the InputError message resolveImage throws for the path, or "(loaded)" when it succeeds,
// so tests can compare messages directly.
std::string loadError(const std::filesystem::path& path) {
    try {
        (void)host::resolveImage(path);
    } catch (const host::InputError& e) {
        return e.what();
    }
    return "(loaded)";
}

// A bundle cut short: the executable part holds a whole image (the built-in intro), the
// carried one lost its end. Taking the earlier one would play the wrong intro.
TEST(FuzzRegressions, AnImageCutShortIsAnErrorNotAFallBackToAnEarlierOne) {
    Image earlier;
    // The two images differ only in their first picture byte, which is enough to tell which one
    // was taken.
    earlier.view().picture()[0] = 1;
    Image carried;
    carried.view().picture()[0] = 2;
    // Layout: 100 filler bytes, the whole earlier image at offset 100, then the carried image
    // missing its last 1000 bytes at offset 100 + kImageSize, the offset the expected message
    // names.
    std::vector<std::uint8_t> file(100, 0x90);
    file.insert(file.end(), earlier.bytes.begin(), earlier.bytes.end());
    file.insert(file.end(), carried.bytes.begin(), carried.bytes.end() - 1000);
    const ScratchFolder folder;
    folder.write("bundle", file);
    EXPECT_EQ(loadError(folder.path() / "bundle"),
              fmt::format("{}: the content image at offset {} is cut short: its last 1000 bytes are missing",
                          (folder.path() / "bundle").string(), 100 + kImageSize));

    // One byte short of an image, at offset 0; the message uses the singular "byte" for a count of
    // one.
    folder.write("short.img", std::span(carried.bytes).first(kImageSize - 1));
    EXPECT_NE(loadError(folder.path() / "short.img").find("at offset 0 is cut short: its last 1 byte is missing"), std::string::npos);
    // A cut-short copy ahead of a whole image is no reason to refuse the whole one.
    std::vector<std::uint8_t> both(carried.bytes.begin(), carried.bytes.end() - 1000);
    both.insert(both.end(), earlier.bytes.begin(), earlier.bytes.end());
    folder.write("both", both);
    // The cut copy fills the first kImageSize − 1000 bytes, so the whole image starts right there
    // and is the one chosen.
    EXPECT_EQ(host::resolveImage(folder.path() / "both").offset, kImageSize - 1000);
}

// The fuzzer's PNG: a tEXt chunk whose length reads 1.9 GB, which libpng tried to allocate.
const std::vector<std::uint8_t> kHugeChunkPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29, 0xdc, 0x00, 0x00, 0x00,
    0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61, 0x05, 0x00, 0x00, 0x00, 0x20, 0x63,
    0x48, 0x52, 0x4d, 0x00, 0x00, 0x7a, 0x26, 0x00, 0x00, 0x80, 0x84, 0x00, 0x00, 0xfa, 0x00, 0x00, 0x00, 0x80,
    0xe8, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0xea, 0x60, 0x00, 0x00, 0x3a, 0x98, 0x00, 0x00, 0x17, 0x70, 0x9c,
    0xba, 0x51, 0x3c, 0x00, 0x00, 0x00, 0x06, 0x62, 0x4b, 0x47, 0x44, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0xa0,
    0xbd, 0xa7, 0x93, 0x00, 0x00, 0x00, 0x07, 0x74, 0x49, 0x4d, 0x45, 0x07, 0xea, 0x0c, 0x0c, 0x11, 0x0a, 0x04,
    0x63, 0x6f, 0x75, 0x6e, 0x74, 0x20, 0x3d, 0x20, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x63,
    0x72, 0x65, 0x61, 0x74, 0x65, 0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x32, 0x54, 0x31,
    0x37, 0x3a, 0x31, 0x30, 0x3a, 0x30, 0x34, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0xba, 0x05, 0xf3, 0x18, 0x00,
    0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x6d, 0x6f, 0x64, 0x69, 0x66, 0x79,
    0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x32, 0x54, 0x31, 0x37, 0x3a, 0x31, 0x30, 0x3a,
    0x30, 0x34, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0xcb, 0x58, 0x4b, 0xa4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
};

// Broken PNGs: one line naming the file and libpng's reason, nothing printed by libpng itself.
TEST(FuzzRegressions, BrokenPngsGiveOneErrorAndNothingOnStandardError) {
    const ScratchFolder folder;
    a::IndexedImage image;
    image.width = 320;
    image.height = 200;
    // A 320×200 indexed image of random pixels, written and read back to show the writer and
    // reader agree before the damaged copies are made from it.
    image.pixels = randomBytes(320 * 200, 3);
    a::writeIndexedPng(folder.path() / "good.png", image);
    const auto good = a::readIndexedPng(folder.path() / "good.png");
    ASSERT_EQ(good.pixels, image.pixels);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(folder.path() / "good.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto flipped = bytes;
    // One byte in the middle of the file inverted, well past the signature and header.
    flipped[flipped.size() / 2] ^= 0xFF;
    // Four damaged inputs: the first 200 bytes, the inverted byte, 64 x bytes (the one case whose
    // libpng reason is spelled out in full) and the fuzzer's PNG; the other reasons are checked
    // only up to the opening parenthesis.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"cut.png", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 200), "not a readable PNG ("},
        {"flipped.png", flipped, "not a readable PNG ("},
        {"text.png", std::vector<std::uint8_t>(64, 'x'), "not a readable PNG (Not a PNG file)"},
        {"huge-chunk.png", kHugeChunkPng, "not a readable PNG ("},
    };
    // Each case's name is attached to any failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / c.name;
        folder.write(c.name, c.bytes);
        // Standard error is captured around the read because libpng's own handlers would print
        // there; the test demands that nothing is printed.
        testing::internal::CaptureStderr();
        std::string message;
        try {
            (void)a::readIndexedPng(path);
        } catch (const host::InputError& e) {
            message = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // rfind at position 0 is a prefix test: the message must begin with the path, a colon and
        // the reason, and must stay on one line.
        EXPECT_EQ(message.rfind(path.string() + ": " + c.reason, 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace retrace::test::authoring
