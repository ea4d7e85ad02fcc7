// A file written under a temporary name and renamed into place only when complete, so a
// failed write never leaves a half-written file under the requested name. A link is followed
// (host/output/output_place.hpp); an existing device or pipe (/dev/null, a FIFO) is written in place,
// never replaced.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace retrace::host {

class AtomicFile {
public:
    // Throws InputError when the temporary file cannot be created (e.g. a missing folder).
    // A new file gets newMode under the umask; a replaced one keeps its mode and owner.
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

    std::filesystem::path target_;
    std::filesystem::path temp_;
    static constexpr std::size_t kBufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer_;  // declared before file_: outlives it on destruction
    std::FILE* file_ = nullptr;
    bool direct_ = false;  // writing the target itself (a device or pipe)
};

}  // namespace retrace::host
