// Animated PNG, written chunk by chunk with zlib: every frame of the display at 70.086 frames a
// second (delays of 500/35043 s), RGB, a pHYs chunk with the pixel aspect, looping for ever.
// Each frame after the first holds only the rectangle that changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"

namespace retrace::host::record {

class ApngWriter final : public FrameWriter {
public:
    ApngWriter(const std::filesystem::path& output, OutputSize size);
    ~ApngWriter() override;
    ApngWriter(const ApngWriter&) = delete;
    ApngWriter& operator=(const ApngWriter&) = delete;

    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace retrace::host::record
