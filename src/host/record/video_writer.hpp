// Videos through FFmpeg's libraries: MP4, Matroska and WebM, at the display's 70.086 frames a
// second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/frame_writers.hpp"
#include "host/record/output_size.hpp"

namespace retrace::host::record {

enum class Container : std::uint8_t { Mp4, Matroska, WebM };

struct VideoSettings {
    Container container = Container::Mp4;
    OutputSize size{Shape::FourByThree, 1};
    bool lossless = false;
    std::string codec;  // an FFmpeg encoder name; empty: the container's default
};

// The encoder a container uses by default, lossy or lossless.
std::string defaultCodec(Container container, bool lossless);

class VideoWriter final : public FrameWriter {
public:
    // Throws InputError for a missing encoder, a bad output path or an encoder that refuses
    // the settings. Nothing appears under the output name before finish().
    VideoWriter(const std::filesystem::path& output, const VideoSettings& settings);
    ~VideoWriter() override;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace retrace::host::record
