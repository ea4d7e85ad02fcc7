// Animated GIF, coded by gif_lzw. The display's frames are resampled to 50 frames a second (2 cs
// delays, which browsers play as written); a frame that changes nothing lengthens the one
// before. Every frame holds at most 256 colours (the DAC), so each is stored exactly, with its
// own colour table, as the rectangle that changed since the frame before; inside it, pixels
// that did not change are transparent (index 0) unless keeping their colour continues a run,
// so the table needs only the colours that changed and the runs compress well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"

namespace retrace::host::record {

// Past this many bytes a GIF is too big for many places that take uploads.
inline constexpr std::uint64_t kLargeGifBytes = 10'000'000;

// What the progress line says about a GIF of `total` frames that holds `bytes` after `done`:
// nothing, or its estimated size and the options that make it smaller once the estimate
// passes kLargeGifBytes. No estimate before a twentieth of the frames are done.
std::string largeGifNote(std::uint64_t bytes, std::uint64_t done, std::uint64_t total);

class GifWriter final : public FrameWriter {
public:
    GifWriter(const std::filesystem::path& output, OutputSize size);
    ~GifWriter() override;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;
    [[nodiscard]] std::uint64_t bytesWritten() const override;
    [[nodiscard]] std::string progressNote(std::uint64_t done, std::uint64_t total) const override;
    [[nodiscard]] std::string finishedNote() const override;

private:
    struct State;
    void emit(const std::uint8_t* rgb);
    void flushPending();

    std::unique_ptr<State> state_;
};

}  // namespace retrace::host::record
