// Animated GIF through giflib. The display's frames are resampled to 50 frames a second (2 cs
// delays, which browsers play as written); a frame that changes nothing lengthens the one
// before. Every frame holds at most 256 colours (the DAC), so each is stored exactly, with its
// own colour table, as the rectangle that changed since the frame before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/frame_writers.hpp"
#include "host/record/output_size.hpp"

namespace retrace::host::record {

class GifWriter final : public FrameWriter {
public:
    GifWriter(const std::filesystem::path& output, OutputSize size);
    ~GifWriter() override;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;

private:
    struct State;
    void emit(const std::uint8_t* rgb);
    void flushPending();

    std::unique_ptr<State> state_;
};

}  // namespace retrace::host::record
