/*
 * Builds fixed visiting orders for the 160 tiles of the 16 x 10 grid, storing each tile as one
 * byte with its row in the high four bits and its column in the low four. Four orders come from
 * byKey, which sorts the tiles by a key computed from row and column. The spiral order walks rings
 * inward, and the random order is a seeded shuffle of the row order. Each name therefore always
 * gives the same array, so tileOrderName can identify an order by rebuilding every named order and
 * comparing.
 */
#include "host/authoring/tile_orders.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace retrace::host::authoring {
namespace {

constexpr int kColumns = 16;
constexpr int kRows = 10;

// Rows fit in four bits because there are 10 of them, so row 3, column 5 packs to 0x35.
std::uint8_t code(int row, int column) { return static_cast<std::uint8_t>(row << 4 | column); }

// Sorts the row-major indices 0..159 by key(row, column). Because the sort is stable, any tiles
// with equal keys keep their row-major order.
TileOrder byKey(auto key) {
    std::array<int, 160> tiles{};
    std::iota(tiles.begin(), tiles.end(), 0);
    std::ranges::stable_sort(tiles, [&](int a, int b) { return key(a / kColumns, a % kColumns) < key(b / kColumns, b % kColumns); });
    TileOrder order{};
    for (std::size_t i = 0; i < 160; ++i) order[i] = code(tiles[i] / kColumns, tiles[i] % kColumns);
    return order;
}

// Each pass takes the top row left to right, then the right column downward, then the bottom row
// right to left, then the left column upward, and then shrinks the bounds by one. The two guards
// keep a ring that is a single row or column from being visited twice. On 16 x 10 the fifth ring
// ends with n at 160.
TileOrder spiral() {
    TileOrder order{};
    std::size_t n = 0;
    int top = 0, bottom = kRows - 1, left = 0, right = kColumns - 1;
    while (top <= bottom && left <= right) {
        for (int c = left; c <= right; ++c) order[n++] = code(top, c);
        for (int r = top + 1; r <= bottom; ++r) order[n++] = code(r, right);
        if (top < bottom) {
            for (int c = right - 1; c >= left; --c) order[n++] = code(bottom, c);
        }
        if (left < right) {
            for (int r = bottom - 1; r > top; --r) order[n++] = code(r, left);
        }
        ++top, --bottom, ++left, --right;
    }
    return order;
}

// Shuffles the row-major order from the last slot down, using a fixed seed so the result is
// identical on every call. The index comes from the generator's state with its low eight bits
// dropped.
TileOrder shuffled() {
    TileOrder order = byKey([](int r, int c) { return r * kColumns + c; });
    std::uint32_t state = 0x2545F491u;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(order[i], order[(state >> 8) % (i + 1)]);
    }
    return order;
}

constexpr std::array<std::string_view, 6> kNames = {"rows", "columns", "snake", "diagonal", "spiral", "random"};

}  // namespace

std::optional<TileOrder> tileOrderByName(std::string_view name) {
    if (name == "rows") return byKey([](int r, int c) { return r * kColumns + c; });
    if (name == "columns") return byKey([](int r, int c) { return c * kRows + r; });
    // Odd rows run right to left, so row 1, column 0 gets key 16 + 15 = 31.
    if (name == "snake") return byKey([](int r, int c) { return r * kColumns + (r % 2 == 0 ? c : kColumns - 1 - c); });
    // Tiles are grouped by row + column and then ordered by row within the group: (0,3) gets key
    // 30 and (1,2) gets key 31.
    if (name == "diagonal") return byKey([](int r, int c) { return (r + c) * kRows + r; });
    if (name == "spiral") return spiral();
    if (name == "random") return shuffled();
    return std::nullopt;
}

std::string_view tileOrderName(std::span<const std::uint8_t> order) {
    for (const auto name : kNames) {
        const auto named = tileOrderByName(name);
        // An order of a different length never compares equal, so it gets the empty name.
        if (named && std::ranges::equal(*named, order)) return name;
    }
    return {};
}

std::vector<std::string_view> tileOrderNames() { return {kNames.begin(), kNames.end()}; }

}  // namespace retrace::host::authoring
