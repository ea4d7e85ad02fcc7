/*
 * Writes frames as a raw RGB24 stream or as one PNG a frame, each first passed through a
 * FrameScaler fixed when the writer is made. The raw writer either owns a file it opens through
 * OutputFile, buffered, and commits it only after the flush and close succeed, or writes to a
 * stream it was handed and only flushes that. The PNG writer hands each scaled frame to
 * writeNewPng under the folder swap's paths, and finish() commits the swap.
 */
#include "host/record/frame_writers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "machine/vga.hpp"

namespace retrace::host {

namespace {
// 1 << 20 is 1,048,576 bytes of full buffering, so frames go out in a few large writes.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;
}

RawFrameWriter::RawFrameWriter(const std::filesystem::path& path, record::OutputSize size)
    : file_(std::make_unique<OutputFile>(path)), owned_(true), scaler_(size) {
    // Writes to the path OutputFile gives for writing, not to the requested one; commit() in
    // finish() puts it in place.
    stream_ = std::fopen(file_->writePath().c_str(), "wb");
    if (stream_ == nullptr) throw InputError(file_->describe("cannot create", std::strerror(errno)));
    buffer_ = std::make_unique<char[]>(kStreamBuffer);
    // setvbuf must come before any I/O on the stream, and buffer_ must stay alive until the stream
    // is closed.
    std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBuffer);
}

// A handed stream is not owned: file_ stays null, and the stream is neither closed nor committed.
RawFrameWriter::RawFrameWriter(std::FILE* stream, record::OutputSize size) : stream_(stream), scaler_(size) {}

RawFrameWriter::~RawFrameWriter() {
    if (owned_ && stream_ != nullptr) std::fclose(stream_);
}

// errno is saved before the message is built, since building it may change errno; with no file_,
// the message names the frame stream.
void RawFrameWriter::fail() {
    const int err = errno;
    if (file_) throw InputError(file_->describe("write failed", std::strerror(err)));
    throw InputError(fmt::format("frame stream: write failed: {}", std::strerror(err)));
}

void RawFrameWriter::frameCompleted(const machine::Frame& frame) {
    const auto size = scaler_.size();
    // A 640x400 size gives 640*400*3 = 768,000 bytes; the count comes from the scaler's size, not
    // the frame's.
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 3;
    if (std::fwrite(scaler_.scale(frame.rgb), 1, bytes, stream_) != bytes) fail();
}

void RawFrameWriter::finish() {
    // Flushing first makes write errors of buffered frames show here rather than only in fclose.
    if (std::fflush(stream_) != 0) fail();
    if (owned_) {
        std::FILE* s = stream_;
        // stream_ is cleared before fclose, so the destructor cannot close it again even when
        // fclose fails and fail() throws.
        stream_ = nullptr;
        if (std::fclose(s) != 0) fail();
        file_->commit();
    }
}

PngFolderWriter::PngFolderWriter(const std::filesystem::path& folder, PngOptions options, record::OutputSize size)
    : swap_(folder, isFrameName), options_(options), scaler_(size) {
    // The pHYs aspect always comes from the size, replacing any aspect given in the options.
    options_.aspectX = size.physX();
    options_.aspectY = size.physY();
}

std::filesystem::path PngFolderWriter::framePath(const std::filesystem::path& folder, std::uint64_t n) {
    // Zero-padded to six digits: frame 42 is frame-000042.png; numbers past 999999 take more
    // digits, which isFrameName still accepts.
    return folder / fmt::format("frame-{:06}.png", n);
}

bool PngFolderWriter::isFrameName(const std::string& name) {
    constexpr std::string_view prefix = "frame-";
    constexpr std::string_view suffix = ".png";
    // At least six characters between prefix and suffix, all of them digits: "frame-12.png" is
    // refused, "frame-1234567.png" accepted.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + 6 + suffix.size()) {
        return false;
    }
    const auto digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

void PngFolderWriter::frameCompleted(const machine::Frame& frame) {
    const auto size = scaler_.size();
    // The file takes the frame's own number, not a count of files written so far.
    writeNewPng(framePath(swap_.folder(), frame.number), framePath(swap_.target(), frame.number),
                scaler_.scale(frame.rgb), size.width(), size.height(), options_);
}

}  // namespace retrace::host
