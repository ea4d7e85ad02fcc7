/*
 * Locates content images inside larger byte buffers by searching for the fixed marker run and
 * scoring each hit by three reserved fields. findImages collects every whole candidate.
 * cutShortImage looks only at the last marker, for an image whose bytes end early. imagesIn
 * chooses between a buffer of exactly one image, a bundle's own image, and the search. imageIn
 * combines these into one copied image or an InputError.
 */
#include "host/authoring/locate.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {
namespace {

namespace f = player::content::field;
using player::content::kImageSize;

constexpr std::size_t kRunLength = 312;

// The 315-byte pattern sits at f::kReserved0C inside an image, so an image starts at the hit
// offset minus kReserved0C.
std::array<std::uint8_t, kRunLength + 3> markerPattern() {
    std::array<std::uint8_t, kRunLength + 3> p{};
    std::fill_n(p.begin(), kRunLength, std::uint8_t{0x0C});
    p[kRunLength] = 'C';
    p[kRunLength + 1] = 'U';
    p[kRunLength + 2] = 'T';
    return p;
}

int confirmations(std::span<const std::uint8_t> image) {
    const auto word = [&](std::size_t at) { return image[at] | image[at + 1] << 8; };
    // Each check adds 1, giving a score from 0 to 3. The words are read low byte first.
    return (word(f::kReservedFFFF) == 0xFFFF) + (word(f::kReservedFFFE) == 0xFFFE) + (image[f::kReserved03] == 0x03);
}

}  // namespace

std::vector<std::size_t> findImages(std::span<const std::uint8_t> bytes) {
    static const auto pattern = markerPattern();
    std::vector<std::pair<int, std::size_t>> found;
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    auto from = bytes.begin();
    for (;;) {
        const auto hit = std::search(from, bytes.end(), searcher);
        if (hit == bytes.end()) break;
        const auto at = static_cast<std::size_t>(hit - bytes.begin());
        // Hits too close to the buffer's start are skipped, as are hits whose image would run past
        // the end; truncated images are left to cutShortImage.
        if (at >= f::kReserved0C && at - f::kReserved0C + kImageSize <= bytes.size()) {
            const std::size_t start = at - f::kReserved0C;
            found.emplace_back(confirmations(bytes.subspan(start, kImageSize)), start);
        }
        from = hit + 1;
    }
    // Best confirmed first; among equals the last, since a program carries its image after
    // its own code and data (which may hold another image, as retrace holds its built-in one).
    std::ranges::sort(found, std::ranges::greater());
    std::vector<std::size_t> starts;
    for (const auto& [score, start] : found) starts.push_back(start);
    return starts;
}

std::optional<std::size_t> cutShortImage(std::span<const std::uint8_t> bytes) {
    static const auto pattern = markerPattern();
    // find_end returns the last occurrence of the marker, so only the final image is checked for
    // truncation.
    const auto hit = std::find_end(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    if (hit == bytes.end()) return std::nullopt;
    const auto at = static_cast<std::size_t>(hit - bytes.begin());
    // Returns a start only when it lies inside the buffer and the image would run past the end. A
    // whole image at that marker gives nullopt.
    if (at < f::kReserved0C || at - f::kReserved0C + kImageSize <= bytes.size()) return std::nullopt;
    return at - f::kReserved0C;
}

std::vector<std::size_t> imagesIn(std::span<const std::uint8_t> bytes) {
    // A buffer exactly one image long is taken whole at offset 0, without the marker being
    // checked.
    if (bytes.size() == kImageSize) return {0};
    // The bundle's image span points into bytes, so the pointer difference is its offset.
    if (const auto image = bundledImage(bytes)) return {static_cast<std::size_t>(image->data() - bytes.data())};
    return findImages(bytes);
}

LoadedImage imageIn(std::span<const std::uint8_t> bytes, std::string_view where) {
    LoadedImage out;
    out.fileSize = bytes.size();
    if (bytes.size() == kImageSize) {
        out.bytes.assign(bytes.begin(), bytes.end());
        return out;
    }
    const auto starts = imagesIn(bytes);
    // An image cut short after any whole one is the one the file was meant to carry: taking an
    // earlier one (a bundle's executable holds the built-in intro) would be a silent mistake.
    if (const auto cut = cutShortImage(bytes); cut && (starts.empty() || *cut > starts.front())) {
        // For example, an image starting at 100 in a buffer of 100 + kImageSize - 3 bytes gives 3
        // missing.
        const std::size_t missing = *cut + kImageSize - bytes.size();
        throw InputError(fmt::format("{}: the content image at offset {} is cut short: its last {} byte{} missing",
                                     where, *cut, missing, missing == 1 ? " is" : "s are"));
    }
    if (starts.empty()) {
        throw InputError(fmt::format("{}: no content image in this file ({} bytes): an image is {} bytes and holds "
                                     "312 bytes of 0Ch followed by \"CUT\"",
                                     where, bytes.size(), kImageSize));
    }
    // The front entry is the one imagesIn prefers.
    out.offset = starts.front();
    out.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(out.offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(out.offset + kImageSize));
    return out;
}

}  // namespace retrace::host::authoring
