/*
 * Writes a target file by filling a hidden temporary file beside it and renaming that over the
 * target on commit, so a failed or abandoned write leaves the target as it was. Devices and pipes
 * cannot be replaced, so they are opened and written in place. write and commit share one open
 * stream. A failure in either closes it, removes the temporary and throws InputError. The
 * destructor discards any temporary that was never committed.
 */
#include "host/atomic_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/errors.hpp"

namespace retrace::host {

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    std::error_code ec;
    // A link is followed: the file it names is replaced, not the link.
    if (std::filesystem::is_symlink(target_, ec)) target_ = std::filesystem::weakly_canonical(target_, ec);
    const auto status = std::filesystem::status(target_, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        // A device or pipe (/dev/null, a FIFO) cannot be replaced: it is written in place.
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) {
            throw InputError(fmt::format("{}: cannot open: {}", target_.string(), std::strerror(errno)));
        }
        direct_ = true;
        return;
    }
    // Formatted rather than concatenated: GCC 12 at -O3 reports a false -Wrestrict inside
    // std::string's operator+ for a literal prefix.
    std::string pattern = (target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path()) /
                          fmt::format(".{}.XXXXXX", target_.filename().string());
    // mkstemp replaces the trailing XXXXXX in place and creates the file exclusively, so the
    // pattern must be a writable buffer. For example, "out/a.bin" becomes "out/.a.bin.XXXXXX".
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw InputError(fmt::format("{}: cannot create: {}", target_.string(), std::strerror(errno)));
    }
    ::fchmod(fd, 0644);
    temp_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        std::filesystem::remove(temp_);
        throw InputError(fmt::format("{}: cannot create: {}", target_.string(), std::strerror(errno)));
    }
    // The buffer is a member because it must outlive the stream. The destructor body closes the
    // stream before members are destroyed.
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

// A stream still open here means commit never completed.
AtomicFile::~AtomicFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::error_code ec;
        if (!direct_) std::filesystem::remove(temp_, ec);
    }
}

void AtomicFile::fail(const char* what) {
    // errno is saved first because fclose and remove may overwrite it.
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (!direct_) std::filesystem::remove(temp_, ec);
    throw InputError(fmt::format("{}: {}: {}", target_.string(), what, std::strerror(err)));
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("write failed");
}

void AtomicFile::commit() {
    if (std::fflush(file_) != 0) fail("write failed");
    // A failed close still releases the stream, so file_ is cleared before throwing to keep the
    // destructor from closing it twice.
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        std::error_code ec;
        if (!direct_) std::filesystem::remove(temp_, ec);
        throw InputError(fmt::format("{}: write failed: {}", target_.string(), std::strerror(errno)));
    }
    file_ = nullptr;
    if (direct_) return;
    std::error_code ec;
    // The temporary sits in the target's directory so the rename stays on one filesystem and
    // replaces the target in one step.
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        std::filesystem::remove(temp_, ec);
        throw InputError(fmt::format("{}: cannot write: {}", target_.string(), ec.message()));
    }
}

}  // namespace retrace::host
