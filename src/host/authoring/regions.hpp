// Every field and working region of a content image by name, end to end, for tools that
// show, compare or patch an image region by region.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace retrace::host::authoring {

struct Region {
    std::string_view name;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The regions in image order; together they cover the image without gap or overlap.
std::span<const Region> imageRegions();
// The region of that name, or nullopt.
std::optional<Region> regionByName(std::string_view name);
// The region that holds the byte at offset (offset < kImageSize).
const Region& regionAt(std::size_t offset);

}  // namespace retrace::host::authoring
