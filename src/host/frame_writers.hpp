// Frame sinks that write what the display shows: a raw RGB24 stream, or one PNG a frame.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/png.hpp"
#include "host/record/output_file.hpp"
#include "host/record/output_size.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host {

// A sink that writes a recording and must be finished to keep it: until finish() returns, the
// requested output holds nothing of it (a failed or abandoned recording leaves no file).
class FrameWriter : public machine::FrameSink {
public:
    virtual void finish() = 0;
    // Bytes written so far, where the writer knows them (0 where it does not).
    [[nodiscard]] virtual std::uint64_t bytesWritten() const { return 0; }
};

// RGB24 frames (640x400 unless scaled), one after another. To a file (renamed into place when
// finished; a device is written in place) or to a stream.
class RawFrameWriter final : public FrameWriter {
public:
    explicit RawFrameWriter(const std::filesystem::path& path, record::OutputSize size = {});
    explicit RawFrameWriter(std::FILE* stream, record::OutputSize size = {});
    ~RawFrameWriter() override;
    RawFrameWriter(const RawFrameWriter&) = delete;
    RawFrameWriter& operator=(const RawFrameWriter&) = delete;
    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;

private:
    [[noreturn]] void fail();

    std::unique_ptr<record::OutputFile> file_;
    std::unique_ptr<char[]> buffer_;  // declared before stream_: outlives it
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
    record::FrameScaler scaler_;
};

// OUT/frame-000000.png, OUT/frame-000001.png, ... The folder is made if missing. Each file is
// written whole or not at all; a recording that is not finished takes back the files it wrote
// (and the folder, if it made it).
class PngFolderWriter final : public FrameWriter {
public:
    explicit PngFolderWriter(std::filesystem::path folder, PngOptions options = {}, record::OutputSize size = {});
    ~PngFolderWriter() override;
    PngFolderWriter(const PngFolderWriter&) = delete;
    PngFolderWriter& operator=(const PngFolderWriter&) = delete;
    void frameCompleted(const machine::Frame& frame) override;
    void finish() override { finished_ = true; }
    [[nodiscard]] static std::filesystem::path framePath(const std::filesystem::path& folder, std::uint64_t n);

private:
    std::filesystem::path folder_;
    PngOptions options_;
    record::FrameScaler scaler_;
    std::vector<std::filesystem::path> written_;
    bool madeFolder_ = false;
    bool finished_ = false;
};

}  // namespace retrace::host
