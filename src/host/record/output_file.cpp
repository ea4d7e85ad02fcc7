#include "host/record/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "host/errors.hpp"

namespace retrace::host::record {

bool isSpecialFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    if (target_.empty()) throw InputError("record: empty output name");
    if (isSpecialFile(target_)) {
        write_ = target_;
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
        throw InputError(fmt::format("{}: is a folder (give a file name, or a raw or png format)", target_.string()));
    }
    // Through a symbolic link, the file it names is replaced, not the link.
    std::filesystem::path real = target_;
    if (std::filesystem::is_symlink(target_, ec)) {
        real = std::filesystem::weakly_canonical(target_, ec);
        if (ec) real = target_;
    }
    const std::filesystem::path folder = real.parent_path().empty() ? std::filesystem::path(".") : real.parent_path();
    // Formatted rather than concatenated: GCC 12 at -O3 reports a false -Wrestrict inside
    // std::string's operator+ for a literal prefix.
    std::string pattern = (folder / fmt::format(".{}.XXXXXX", real.filename().string())).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw InputError(describe("cannot create", std::strerror(errno)));
    ::fchmod(fd, 0644);
    ::close(fd);
    write_ = pattern;
    target_ = real;
    pending_ = true;
}

OutputFile::~OutputFile() {
    if (pending_) {
        std::error_code ec;
        std::filesystem::remove(write_, ec);
    }
}

void OutputFile::commit() {
    if (!pending_) return;
    std::error_code ec;
    std::filesystem::rename(write_, target_, ec);
    if (ec) throw InputError(describe("cannot write", ec.message()));
    pending_ = false;
}

std::string OutputFile::describe(std::string_view what, std::string_view reason) const {
    return fmt::format("{}: {}: {}", target_.string(), what, reason);
}

}  // namespace retrace::host::record
