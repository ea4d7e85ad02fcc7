// Frame sinks that write what the display shows: a raw RGB24 stream, or one PNG a frame.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/atomic_file.hpp"
#include "host/png.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host {

// 640x400 RGB24 frames, one after another. To a file (written atomically) or to a stream.
class RawFrameWriter final : public machine::FrameSink {
public:
    explicit RawFrameWriter(const std::filesystem::path& path);
    explicit RawFrameWriter(std::FILE* stream);
    void frameCompleted(const machine::Frame& frame) override;
    void finish();

private:
    std::unique_ptr<AtomicFile> file_;
    std::FILE* stream_ = nullptr;
};

// OUT/frame-000000.png, OUT/frame-000001.png, ... The folder is made if missing.
class PngFolderWriter final : public machine::FrameSink {
public:
    explicit PngFolderWriter(std::filesystem::path folder, PngOptions options = {});
    void frameCompleted(const machine::Frame& frame) override;
    [[nodiscard]] static std::filesystem::path framePath(const std::filesystem::path& folder, std::uint64_t n);

private:
    std::filesystem::path folder_;
    PngOptions options_;
};

}  // namespace retrace::host
