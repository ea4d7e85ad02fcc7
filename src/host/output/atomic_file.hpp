// Every output is whole or not at all: a file is written under a temporary name in the same
// folder and renamed into place only when complete, so a failure never leaves a half-written
// file under the requested name. A link is followed (host/output/output_place.hpp); an existing
// device or pipe (/dev/null, a FIFO) is written in place, never replaced.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace retrace::host {

// Whether a path names an existing device, FIFO or socket (written in place, never replaced).
bool isSpecialFile(const std::filesystem::path& path);

// Where an output goes, for writers that open the path themselves (a library writing a video).
class OutputFile {
public:
    // Throws InputError when the target cannot be written (missing folder, a folder, ...).
    // A new file gets newMode under the umask; a replaced one keeps its mode and owner.
    explicit OutputFile(std::filesystem::path target, mode_t newMode = 0666);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless committed

    // The path to write to: the temporary file, or the target itself when it is a device.
    [[nodiscard]] const std::filesystem::path& writePath() const { return write_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }
    [[nodiscard]] bool direct() const { return write_ == target_; }
    // Whether the output can be read back and rewritten: not a pipe or a terminal.
    [[nodiscard]] bool seekable() const;
    // Renames the finished file into place; throws InputError on failure.
    void commit();
    // Removes the temporary file now.
    void discard();
    // "OUT: what: reason" for messages.
    [[nodiscard]] std::string describe(std::string_view what, std::string_view reason) const;

private:
    std::filesystem::path target_;
    std::filesystem::path write_;
    bool pending_ = false;
};

// An output written through a buffered stream.
class AtomicFile {
public:
    // Throws InputError when the temporary file cannot be created (e.g. a missing folder).
    explicit AtomicFile(const std::filesystem::path& target, mode_t newMode = 0666);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    void write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::FILE* handle() const { return file_; }
    // Flushes, closes and renames into place; throws InputError on failure.
    void commit();

private:
    [[noreturn]] void fail(const char* what);

    OutputFile output_;
    static constexpr std::size_t kBufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer_;  // declared before file_: outlives it on destruction
    std::FILE* file_ = nullptr;
};

}  // namespace retrace::host
