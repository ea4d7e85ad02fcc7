/*
 * Tests the bundle format, which appends a content image and a fixed-size trailer to an
 * executable. makeBundle builds a bundle, bundledImage and withoutBundle split it again, and
 * readBundledImage does the same from a file. The cases cover a round trip, bundling twice,
 * damaged or absent trailers and files on disk, all built from the deterministic bytes helper.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "host/bundle/bundle.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {
namespace {

constexpr std::size_t kImage = player::content::kImageSize;

// Deterministic filler: byte i is seed + 31·i modulo 256, so seed 1 gives 1, 32, 63 and so on, and
// different seeds give different contents.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 31);
    return v;
}

TEST(Bundle, CarriesTheImageAfterTheExecutable) {
    const auto exe = bytes(5000, 1);
    const auto image = bytes(kImage, 2);
    const auto bundle = makeBundle(exe, image);
    // The bundle is exactly executable, then image, then trailer, with nothing between them.
    ASSERT_EQ(bundle.size(), exe.size() + kImage + kBundleTrailerSize);
    EXPECT_TRUE(std::equal(exe.begin(), exe.end(), bundle.begin()));
    const auto carried = bundledImage(bundle);
    ASSERT_TRUE(carried.has_value());
    EXPECT_TRUE(std::ranges::equal(*carried, image));
    const auto bare = withoutBundle(bundle);
    EXPECT_TRUE(std::ranges::equal(bare, exe));
}

TEST(Bundle, BundlingABundleReplacesItsImage) {
    const auto exe = bytes(5000, 1);
    const auto first = makeBundle(exe, bytes(kImage, 2));
    const auto image = bytes(kImage, 3);
    // Bundling a bundle drops its old image and trailer first, so the size stays the same instead
    // of growing by another image.
    const auto second = makeBundle(first, image);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(std::ranges::equal(*bundledImage(second), image));
}

TEST(Bundle, FilesWithoutAValidTrailerCarryNothing) {
    const auto image = bytes(kImage, 2);
    const auto bundle = makeBundle(bytes(100, 1), image);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    auto badMagic = bundle;
    badMagic.at(badMagic.size() - kBundleTrailerSize) ^= 1;
    auto badLength = bundle;
    badLength.at(badLength.size() - 8) ^= 1;
    auto hugeLength = bundle;
    hugeLength.at(hugeLength.size() - 1) = 0xFF;  // would reach far before the start of the file
    // Just the trailer: it names an image that would have to start before the first byte of the
    // file.
    const std::vector<std::uint8_t> trailerOnly(bundle.end() - kBundleTrailerSize, bundle.end());
    const Case cases[] = {
        {"plain executable", bytes(300000, 4)},
        {"bare image", image},
        {"wrong magic", badMagic},
        {"length other than an image's", badLength},
        {"length beyond the file", hugeLength},
        {"trailer with no image before it", trailerOnly},
        {"empty", {}},
    };
    // In every case bundledImage finds nothing and withoutBundle gives back the input at full
    // size, so a file with no valid trailer is never shortened.
    for (const auto& c : cases) {
        EXPECT_FALSE(bundledImage(c.file).has_value()) << c.name;
        EXPECT_EQ(withoutBundle(c.file).size(), c.file.size()) << c.name;
    }
}

TEST(Bundle, ReadsTheImageFromAFileOnDisk) {
    // The process id keeps concurrent test runs from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("retrace_bundle_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto image = bytes(kImage, 5);
    const auto bundle = makeBundle(bytes(777, 1), image);
    {
        std::ofstream(dir / "bundle", std::ios::binary).write(reinterpret_cast<const char*>(bundle.data()),
                                                              static_cast<std::streamsize>(bundle.size()));
        // Only the first 1000 bytes of the bundle, so there is no trailer at its end.
        std::ofstream(dir / "short", std::ios::binary).write(reinterpret_cast<const char*>(bundle.data()), 1000);
    }
    const auto read = readBundledImage(dir / "bundle");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, image);
    EXPECT_FALSE(readBundledImage(dir / "short").has_value());
    // A missing file gives an empty result rather than an exception.
    EXPECT_FALSE(readBundledImage(dir / "missing").has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace retrace::host
