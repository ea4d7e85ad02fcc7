// Named orders of the 160 tiles of the 16 x 10 grid, for tile transitions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace retrace::host::authoring {

using TileOrder = std::array<std::uint8_t, 160>;

// rows, columns, snake, diagonal, spiral, random (a fixed shuffle).
std::optional<TileOrder> tileOrderByName(std::string_view name);
// The name of a named order equal to this one, or empty.
std::string_view tileOrderName(std::span<const std::uint8_t> order);
std::vector<std::string_view> tileOrderNames();

}  // namespace retrace::host::authoring
