#include "host/output/atomic_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"
#include "host/record/output_file.hpp"

namespace retrace::host {

AtomicFile::AtomicFile(const std::filesystem::path& target, mode_t newMode) : target_(target) {
    if (record::isSpecialFile(target_)) {
        // A device or pipe (/dev/null, a FIFO) cannot be replaced: it is written in place.
        file_ = std::fopen(target_.c_str(), "wbe");
        if (file_ == nullptr) {
            throw InputError(fmt::format("{}: cannot open: {}", target_.string(), std::strerror(errno)));
        }
        direct_ = true;
        return;
    }
    target_ = resolveOutput(target);
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
        throw InputError(fmt::format("{}: is a folder, not a file name", target_.string()));
    }
    const TemporaryFile temp = createTemporaryFile(target_, newMode);
    temp_ = temp.path;
    file_ = ::fdopen(temp.fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        ::close(temp.fd);
        std::filesystem::remove(temp_, ec);
        throw InputError(fmt::format("{}: cannot create: {}", target_.string(), std::strerror(err)));
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::error_code ec;
        if (!direct_) std::filesystem::remove(temp_, ec);
    }
}

void AtomicFile::fail(const char* what) {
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
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        std::error_code ec;
        if (!direct_) std::filesystem::remove(temp_, ec);
        throw InputError(fmt::format("{}: write failed: {}", target_.string(), std::strerror(errno)));
    }
    file_ = nullptr;
    if (direct_) return;
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        std::error_code ignored;  // the rename's reason is the one to report
        std::filesystem::remove(temp_, ignored);
        throw InputError(fmt::format("{}: cannot write: {}", target_.string(), ec.message()));
    }
}

}  // namespace retrace::host
