// Frame sinks that write what the display shows: a raw RGB24 stream, or one PNG a frame.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/output/atomic_file.hpp"
#include "host/output/output_place.hpp"
#include "host/output/png.hpp"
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
    // What the progress line says after `done` of `total` frames (empty: nothing), and what is
    // said of the finished output: a size that will not suit where such files go, for instance.
    [[nodiscard]] virtual std::string progressNote(std::uint64_t /*done*/, std::uint64_t /*total*/) const { return {}; }
    [[nodiscard]] virtual std::string finishedNote() const { return {}; }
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

    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<char[]> buffer_;  // declared before stream_: outlives it
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
    record::FrameScaler scaler_;
};

// OUT/frame-000000.png, OUT/frame-000001.png, ... written whole as a new folder and swapped in
// by finish(), so a recording that fails or is not finished leaves the earlier folder as it
// was, and a finished one holds no frame of an earlier, longer one. An existing folder that
// holds anything but frames is refused.
class PngFolderWriter final : public FrameWriter {
public:
    explicit PngFolderWriter(const std::filesystem::path& folder, PngOptions options = {}, record::OutputSize size = {});
    void frameCompleted(const machine::Frame& frame) override;
    void finish() override { swap_.commit(); }
    [[nodiscard]] static std::filesystem::path framePath(const std::filesystem::path& folder, std::uint64_t n);
    // Whether a file name is one a recording writes: frame-NNNNNN.png.
    [[nodiscard]] static bool isFrameName(const std::string& name);

private:
    FolderSwap swap_;
    PngOptions options_;
    record::FrameScaler scaler_;
};

}  // namespace retrace::host
