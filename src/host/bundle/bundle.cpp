/*
 * Appends a content image and a 16-byte trailer to an executable, and finds such an image again.
 * The trailer is a magic prefix followed by a little-endian 64-bit length, and it is accepted only
 * when that length equals the content image size. bundledImage and withoutBundle split an
 * in-memory file at the image. readBundledImage reads only the trailer and then the image from a
 * file's end. selfBundledImage locates the running executable and hands it to readBundledImage.
 */
#include "host/bundle/bundle.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "player/content/content_image.hpp"

namespace retrace::host {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'R', 'T', 'R', 'C', 'I', 'M', 'G', '1'};
constexpr char kSelf[] = "/proc/self/exe";

std::array<std::uint8_t, kBundleTrailerSize> trailerFor(std::uint64_t length) {
    std::array<std::uint8_t, kBundleTrailerSize> t{};
    std::ranges::copy(kMagic, t.begin());
    // Byte i of the length goes to trailer byte 8 + i, least significant byte first.
    for (std::size_t i = 0; i < 8; ++i) t[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return t;
}

// The image length a trailer names, if it is one and names a content image.
std::optional<std::size_t> imageLength(std::span<const std::uint8_t, kBundleTrailerSize> trailer) {
    if (!std::equal(kMagic.begin(), kMagic.end(), trailer.begin())) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8; ++i) length |= std::uint64_t{trailer[8 + i]} << (8 * i);
    // Any other length, even with the magic in place, is treated as no bundle at all.
    if (length != player::content::kImageSize) return std::nullopt;
    return static_cast<std::size_t>(length);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> bundledImage(std::span<const std::uint8_t> file) {
    // A file shorter than a trailer plus one full image cannot hold a bundle.
    if (file.size() < kBundleTrailerSize + player::content::kImageSize) return std::nullopt;
    const auto trailer = file.last<kBundleTrailerSize>();
    const auto length = imageLength(trailer);
    if (!length) return std::nullopt;
    // The image sits immediately before the trailer.
    return file.subspan(file.size() - kBundleTrailerSize - *length, *length);
}

std::span<const std::uint8_t> withoutBundle(std::span<const std::uint8_t> file) {
    const auto image = bundledImage(file);
    if (!image) return file;
    return file.first(file.size() - kBundleTrailerSize - image->size());
}

std::vector<std::uint8_t> makeBundle(std::span<const std::uint8_t> executable, std::span<const std::uint8_t> image) {
    // Stripping any image the executable already carries makes rebundling replace the image
    // instead of stacking a second one.
    const auto bare = withoutBundle(executable);
    std::vector<std::uint8_t> out;
    out.reserve(bare.size() + image.size() + kBundleTrailerSize);
    out.insert(out.end(), bare.begin(), bare.end());
    out.insert(out.end(), image.begin(), image.end());
    const auto trailer = trailerFor(image.size());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> readBundledImage(const std::filesystem::path& path) {
    // Opening at the end lets tellg report the file's size without reading any of its bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size < kBundleTrailerSize + player::content::kImageSize) return std::nullopt;
    std::array<std::uint8_t, kBundleTrailerSize> trailer{};
    in.seekg(static_cast<std::streamoff>(size - kBundleTrailerSize));
    in.read(reinterpret_cast<char*>(trailer.data()), trailer.size());
    // A short or failed read of the trailer counts as no bundle.
    const auto length = in ? imageLength(trailer) : std::nullopt;
    if (!length) return std::nullopt;
    std::vector<std::uint8_t> image(*length);
    in.seekg(static_cast<std::streamoff>(size - kBundleTrailerSize - *length));
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!in) return std::nullopt;
    return image;
}

std::optional<std::vector<std::uint8_t>> selfBundledImage() {
    // Only existence is checked here; a failure to read the file is still reported as nullopt by
    // readBundledImage.
    if (::access(kSelf, F_OK) == 0) return readBundledImage(kSelf);
    // No /proc (a bare chroot, say): the name the program was started by still leads to it.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    // getauxval yields 0 when the entry is absent, which becomes nullptr here.
    if (started == nullptr) return std::nullopt;
    return readBundledImage(started);
}

}  // namespace retrace::host
