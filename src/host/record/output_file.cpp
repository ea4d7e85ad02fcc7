/*
 * Implements OutputFile. The constructor writes an existing device, FIFO or socket in place; for
 * anything else it refuses a folder and takes a temporary file from createTemporaryFile, whose
 * path becomes writePath. commit renames that file over the target, and the destructor deletes it
 * when commit never succeeded, so the two must run in that order.
 */
#include "host/record/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"

namespace retrace::host::record {

bool isSpecialFile(const std::filesystem::path& path) {
    struct stat st {};
    // A path that does not exist fails stat and counts as not special, so a new file takes the
    // temporary-file path.
    if (::stat(path.c_str(), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    if (isSpecialFile(target_)) {
        write_ = target_;
        return;
    }
    target_ = resolveOutput(target_);
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
        throw InputError(fmt::format("{}: is a folder (give a file name, or a raw or png format)", target_.string()));
    }
    const TemporaryFile temp = createTemporaryFile(target_);
    ::close(temp.fd);
    write_ = temp.path;
    pending_ = true;
}

OutputFile::~OutputFile() {
    if (pending_) {
        std::error_code ec;
        std::filesystem::remove(write_, ec);
    }
}

void OutputFile::commit() {
    // A direct output has nothing to rename, so committing it does nothing.
    if (!pending_) return;
    std::error_code ec;
    std::filesystem::rename(write_, target_, ec);
    if (ec) throw InputError(describe("cannot write", ec.message()));
    pending_ = false;
}

bool OutputFile::seekable() const {
    struct stat st {};
    // A temporary file always counts as seekable; a direct target only when it is a regular file
    // or a block device.
    return !direct() || (::stat(write_.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)));
}

std::string OutputFile::describe(std::string_view what, std::string_view reason) const {
    return fmt::format("{}: {}: {}", target_.string(), what, reason);
}

}  // namespace retrace::host::record
