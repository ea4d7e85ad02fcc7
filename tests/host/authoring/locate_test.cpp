// Images found inside larger files by the fixed bytes of the layout.
#include <gtest/gtest.h>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/locate.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// Random bytes before and after the image, from none up to 200 000, must not hide it. The offset
// must equal the count before, the size must be the whole file's, and the bytes must come back
// unchanged.
TEST(AuthoringLocate, FindsAnImageWithAnyBytesAroundIt) {
    Image image;
    // The picture is filled at random, so only the layout's fixed bytes can mark the image.
    std::ranges::copy(randomBytes(64000, 5), image.view().picture().begin());
    for (const auto& [before, after] : {std::pair{std::size_t{1}, std::size_t{0}}, std::pair{std::size_t{0}, std::size_t{1}},
                                        std::pair{std::size_t{37'000}, std::size_t{123}}, std::pair{std::size_t{512}, std::size_t{200'000}}}) {
        SCOPED_TRACE(testing::Message() << before << " bytes before, " << after << " after");
        // Different seeds for the leading (11) and trailing (12) bytes.
        auto file = randomBytes(before, 11);
        file.insert(file.end(), image.bytes.begin(), image.bytes.end());
        const auto tail = randomBytes(after, 12);
        file.insert(file.end(), tail.begin(), tail.end());
        const ScratchFolder folder;
        folder.write("carrier.exe", file);
        const auto loaded = host::resolveImage(folder.path() / "carrier.exe");
        EXPECT_EQ(loaded.offset, before);
        EXPECT_EQ(loaded.carrierSize, file.size());
        EXPECT_TRUE(loaded.bytes == image.bytes);
    }
}

TEST(AuthoringLocate, PrefersTheCandidateWhoseReservedWordsAgree) {
    // A stray marker run (as in a second, damaged copy) ahead of the real image.
    Image damaged;
    // Zeroing the reserved words and byte leaves the damaged copy with its marker but without the
    // agreeing reserved values. findImages then lists the real image at kImageSize ahead of the
    // damaged one at 0.
    damaged.view().setWord(field::kReservedFFFF, 0);
    damaged.view().setWord(field::kReservedFFFE, 0);
    damaged.view().setByte(field::kReserved03, 0);
    Image real;
    // Makes the two copies differ in content as well as position.
    real.view().picture()[0] = 77;
    std::vector<std::uint8_t> file(damaged.bytes);
    file.insert(file.end(), real.bytes.begin(), real.bytes.end());
    EXPECT_EQ(a::findImages(file), (std::vector<std::size_t>{kImageSize, 0}));
}

// Both images are intact, so resolveImage picks the later one, at 1000 + kImageSize.
TEST(AuthoringLocate, AmongEqualCandidatesTakesTheLast) {
    // A program whose data holds one image and which carries another after its code.
    const Image first;
    Image carried;
    carried.view().picture()[0] = 1;
    auto file = randomBytes(1000, 1);
    file.insert(file.end(), first.bytes.begin(), first.bytes.end());
    file.insert(file.end(), carried.bytes.begin(), carried.bytes.end());
    const ScratchFolder folder;
    folder.write("bundle", file);
    EXPECT_EQ(host::resolveImage(folder.path() / "bundle").offset, 1000 + kImageSize);
}

// A file of exactly kImageSize bytes is taken as the image, even with random content.
TEST(AuthoringLocate, AFileOfAnImagesSizeIsTakenWhole) {
    const auto bytes = randomBytes(kImageSize, 3);
    const ScratchFolder folder;
    folder.write("image.bin", bytes);
    EXPECT_TRUE(host::resolveImage(folder.path() / "image.bin").bytes == bytes);
}

// kImageSize + 1 bytes, so the file is not taken whole and must be searched.
TEST(AuthoringLocate, AFileWithoutAnImageIsAnError) {
    const ScratchFolder folder;
    auto bytes = randomBytes(kImageSize + 1, 4);
    // The marker alone, too close to the start for a whole image to fit before it.
    std::fill_n(bytes.begin() + 10, 312, std::uint8_t{0x0C});
    std::ranges::copy(std::string_view("CUT"), bytes.begin() + 322);
    folder.write("other.bin", bytes);
    try {
        (void)host::resolveImage(folder.path() / "other.bin");
        // Reached only if resolveImage returns instead of throwing.
        FAIL() << "no error";
    } catch (const host::InputError& e) {
        // The error must say that no content image was found.
        EXPECT_NE(std::string(e.what()).find("no content image"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace retrace::test::authoring
