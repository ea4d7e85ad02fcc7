// What the recording tests share: a scratch folder, a busy show, its frames at an output size,
// short plans, and files decoded back to frames.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"
#include "host/record/plan.hpp"
#include "player/content/content_image.hpp"
#include "support/show_harness.hpp"

namespace retrace::host::record {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

std::span<const std::uint8_t, player::content::kImageSize> bytesOf(const test::TestImage& image);
// A show whose frames differ: a gradient picture under a scrolling band with a colour cycle
// (the DAC changes, the memory does not), then an end screen.
test::TestImage busyImage();
// Source frames scaled to an output size.
std::vector<std::vector<std::uint8_t>> sourceFrames(const test::TestImage& image, const Plan& plan, OutputSize size);
Plan shortPlan(const test::TestImage& image, std::uint64_t frames);
// Runs the plan into the writer and finishes it.
void record(const test::TestImage& image, const Plan& plan, FrameWriter& writer);

// Every frame of a file decoded to RGB24, with the stream's rate and pixel aspect.
struct Decoded {
    int width = 0, height = 0;
    AVRational rate{0, 1};
    AVRational aspect{0, 1};
    std::string codec;
    std::vector<std::vector<std::uint8_t>> frames;
};
Decoded decode(const std::filesystem::path& path);
// The delays (numerator << 16 | denominator) of an APNG's frame control chunks.
std::vector<std::uint32_t> apngDelays(const std::filesystem::path& path);

}  // namespace retrace::host::record
