/*
 * Implements two frame sinks that scale each frame and write it out. RawFrameWriter appends RGB24
 * bytes to a stdio stream through a 1 MiB buffer. When it owns a file, it writes to the
 * OutputFile's write path and commits only after the close succeeds. PngFolderWriter writes one
 * PNG per frame, named by frame number, and keeps the list of files it wrote. If it is destroyed
 * before finish, it removes those files and any folder it created.
 */
#include "host/frame_writers.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/errors.hpp"
#include "machine/vga.hpp"

namespace retrace::host {

namespace {
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;
}

RawFrameWriter::RawFrameWriter(const std::filesystem::path& path, record::OutputSize size)
    : file_(std::make_unique<record::OutputFile>(path)), owned_(true), scaler_(size) {
    // The stream writes to the OutputFile's write path; commit in finish puts that file in place.
    stream_ = std::fopen(file_->writePath().c_str(), "wb");
    if (stream_ == nullptr) throw InputError(file_->describe("cannot create", std::strerror(errno)));
    buffer_ = std::make_unique<char[]>(kStreamBuffer);
    std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBuffer);
}

// A stream passed in is left open: owned_ stays false, so neither finish nor the destructor closes
// it.
RawFrameWriter::RawFrameWriter(std::FILE* stream, record::OutputSize size) : stream_(stream), scaler_(size) {}

RawFrameWriter::~RawFrameWriter() {
    if (owned_ && stream_ != nullptr) std::fclose(stream_);
}

void RawFrameWriter::fail() {
    // errno is copied first so that building the message cannot change the reason reported.
    const int err = errno;
    if (file_) throw InputError(file_->describe("write failed", std::strerror(err)));
    throw InputError(fmt::format("frame stream: write failed: {}", std::strerror(err)));
}

void RawFrameWriter::frameCompleted(const machine::Frame& frame) {
    const auto size = scaler_.size();
    // For example, 640 x 400 gives 768000 bytes per frame.
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 3;
    if (std::fwrite(scaler_.scale(frame.rgb), 1, bytes, stream_) != bytes) fail();
}

void RawFrameWriter::finish() {
    if (std::fflush(stream_) != 0) fail();
    if (owned_) {
        // stream_ is cleared before fclose so that the destructor cannot close it again, even when
        // fclose fails and throws.
        std::FILE* s = stream_;
        stream_ = nullptr;
        if (std::fclose(s) != 0) fail();
        file_->commit();
    }
}

PngFolderWriter::PngFolderWriter(std::filesystem::path folder, PngOptions options, record::OutputSize size)
    : folder_(std::move(folder)), options_(options), scaler_(size) {
    // The aspect ratio always comes from the output size, overriding whatever the options carried.
    options_.aspectX = size.physX();
    options_.aspectY = size.physY();
    std::error_code ec;
    if (std::filesystem::exists(folder_, ec) && !std::filesystem::is_directory(folder_, ec)) {
        throw InputError(fmt::format("{}: exists and is not a folder", folder_.string()));
    }
    // create_directories returns true only when it actually made a folder, so a folder that
    // already existed is never removed later.
    madeFolder_ = std::filesystem::create_directories(folder_, ec);
    if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder_.string(), ec.message()));
}

PngFolderWriter::~PngFolderWriter() {
    if (finished_) return;
    std::error_code ec;
    for (const auto& path : written_) std::filesystem::remove(path, ec);
    if (madeFolder_) std::filesystem::remove(folder_, ec);  // only if empty
}

std::filesystem::path PngFolderWriter::framePath(const std::filesystem::path& folder, std::uint64_t n) {
    // Frame 42 becomes frame-000042.png; numbers above 999999 simply get more digits.
    return folder / fmt::format("frame-{:06}.png", n);
}

void PngFolderWriter::frameCompleted(const machine::Frame& frame) {
    const auto size = scaler_.size();
    const auto path = framePath(folder_, frame.number);
    writePng(path, scaler_.scale(frame.rgb), size.width(), size.height(), options_);
    written_.push_back(path);
}

}  // namespace retrace::host
