// GIF's variable-length-code LZW, for one image's colour indices. The decoder rebuilds the
// code table from the codes alone, so the encoder may send a clear code wherever it pays:
// this one decides at each row boundary, once the table is well filled, whether the next row
// codes shorter from a fresh table than from the one it holds, by coding that row both ways.
// Frames of unlike bands (a logo, a gap, a scroller, colour bars) come out about a tenth
// smaller than when the table is cleared only once it is full.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace retrace::host::record {

enum class GifClearing : std::uint8_t {
    Chosen,    // where the next row codes shorter after a clear
    WhenFull,  // only when all 4,096 codes are taken, as simple encoders do
    EveryRow,  // before every row (for tests: clears at every code width)
};

// Appends an image's data as GIF stores it: the minimum code size byte, the codes in
// sub-blocks of at most 255 bytes, and the empty block that ends them. Every index must be
// below 2^minCodeSize, and minCodeSize 2..8 (GIF's least is 2, even for two colours).
// Rows of rowLength (> 0) indices end where a clear may be sent.
void appendGifLzw(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> indices, int rowLength,
                  int minCodeSize, GifClearing clearing = GifClearing::Chosen);

}  // namespace retrace::host::record
