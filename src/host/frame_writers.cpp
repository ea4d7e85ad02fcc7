#include "host/frame_writers.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/errors.hpp"
#include "machine/vga.hpp"

namespace retrace::host {

RawFrameWriter::RawFrameWriter(const std::filesystem::path& path) : file_(std::make_unique<AtomicFile>(path)) {}

RawFrameWriter::RawFrameWriter(std::FILE* stream) : stream_(stream) {}

void RawFrameWriter::frameCompleted(const machine::Frame& frame) {
    const std::span<const std::uint8_t> bytes(frame.rgb, machine::Vga::kFrameBytes);
    if (file_) {
        file_->write(bytes);
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
        throw InputError(fmt::format("frame stream: write failed: {}", std::strerror(errno)));
    }
}

void RawFrameWriter::finish() {
    if (file_) {
        file_->commit();
        file_.reset();
    } else if (std::fflush(stream_) != 0) {
        throw InputError(fmt::format("frame stream: write failed: {}", std::strerror(errno)));
    }
}

PngFolderWriter::PngFolderWriter(std::filesystem::path folder, PngOptions options)
    : folder_(std::move(folder)), options_(options) {
    std::error_code ec;
    if (std::filesystem::exists(folder_, ec) && !std::filesystem::is_directory(folder_, ec)) {
        throw InputError(fmt::format("{}: exists and is not a folder", folder_.string()));
    }
    std::filesystem::create_directories(folder_, ec);
    if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder_.string(), ec.message()));
}

std::filesystem::path PngFolderWriter::framePath(const std::filesystem::path& folder, std::uint64_t n) {
    return folder / fmt::format("frame-{:06}.png", n);
}

void PngFolderWriter::frameCompleted(const machine::Frame& frame) {
    writePng(framePath(folder_, frame.number), frame.rgb, machine::Vga::kFrameWidth, machine::Vga::kFrameHeight,
             options_);
}

}  // namespace retrace::host
