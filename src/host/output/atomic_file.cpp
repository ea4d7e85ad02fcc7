/*
 * OutputFile chooses where an output's bytes go: an existing device or pipe is written in place,
 * anything else goes to a temporary file beside the link-resolved target. Its commit renames that
 * file over the target, while discard or the destructor removes it. AtomicFile opens that path as
 * a stdio stream and writes through it. Its commit flushes, closes and only then calls
 * OutputFile::commit, so the rename happens after every byte reached the file. Any failed write,
 * flush or close closes the stream, discards the temporary file and throws InputError.
 */
#include "host/output/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"

namespace retrace::host {

// stat follows links, so a link to /dev/null counts as special; a path that does not exist or
// cannot be stat'ed is not special and gets a temporary file.
bool isSpecialFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

OutputFile::OutputFile(std::filesystem::path target, mode_t newMode) : target_(std::move(target)) {
    // Checked before resolveOutput, with write_ equal to target_: direct() is then true and
    // pending_ stays false, so commit and discard leave the device alone.
    if (isSpecialFile(target_)) {
        write_ = target_;
        return;
    }
    target_ = resolveOutput(target_);
    std::error_code ec;
    // Refused here, before any temporary file exists, rather than only when the rename fails at
    // commit.
    if (std::filesystem::is_directory(target_, ec)) {
        throw InputError(fmt::format("{}: is a folder, not a file name", target_.string()));
    }
    // createTemporaryFile has already set the file's mode and owner; only its path is kept, and
    // the writer reopens it by that path.
    const TemporaryFile temp = createTemporaryFile(target_, newMode);
    ::close(temp.fd);
    write_ = temp.path;
    pending_ = true;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    // pending_ makes discard safe to call twice, and a no-op after commit or for a direct target.
    if (!pending_) return;
    std::error_code ec;
    std::filesystem::remove(write_, ec);
    pending_ = false;
}

void OutputFile::commit() {
    if (!pending_) return;
    std::error_code ec;
    // Temporary and target share a folder, so the rename replaces the target in one step.
    std::filesystem::rename(write_, target_, ec);
    if (ec) {
        discard();  // the rename's reason is the one to report
        throw InputError(describe("cannot write", ec.message()));
    }
    pending_ = false;
}

bool OutputFile::seekable() const {
    struct stat st {};
    // A temporary file is a regular file, so only a direct target is actually checked: a regular
    // file or block device counts, a pipe or terminal does not.
    return !direct() || (::stat(write_.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)));
}

std::string OutputFile::describe(std::string_view what, std::string_view reason) const {
    return fmt::format("{}: {}: {}", target_.string(), what, reason);
}

AtomicFile::AtomicFile(const std::filesystem::path& target, mode_t newMode) : output_(target, newMode) {
    // The temporary file exists (with its mode) or the target is a device or pipe: opened for
    // writing either way, never created anew under another name.
    const int fd = ::open(output_.writePath().c_str(), O_WRONLY | O_CLOEXEC | (output_.direct() ? 0 : O_TRUNC));
    // On success fdopen takes over fd; the fclose in the destructor closes both.
    if (fd >= 0) file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        // errno is saved before close can change it.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        throw InputError(output_.describe(output_.direct() ? "cannot open" : "cannot create", std::strerror(err)));
    }
    // A device or pipe keeps stdio's default buffering; a temporary file gets a 1 MiB (1048576
    // byte) buffer.
    if (!output_.direct()) {
        buffer_ = std::make_unique<char[]>(kBufferSize);
        std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    }
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void AtomicFile::fail(const char* what) {
    // Saved first, since fclose may overwrite errno.
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    output_.discard();
    throw InputError(output_.describe(what, std::strerror(err)));
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("write failed");
}

void AtomicFile::commit() {
    // Flushed separately so a buffered write error is caught; a failed close likewise means the
    // data may not be on disk, so the temporary file is discarded, never renamed.
    if (std::fflush(file_) != 0) fail("write failed");
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        const int err = errno;
        output_.discard();
        throw InputError(output_.describe("write failed", std::strerror(err)));
    }
    output_.commit();
}

}  // namespace retrace::host
