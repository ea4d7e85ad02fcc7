/*
 * Decides where outputs land and how their temporaries are named. resolveOutput follows links to
 * the real target, and refuseInputAsOutput stops an output from overwriting one of its inputs.
 * createTemporaryFile and FolderSwap each make a ".NAME.retrace-PID-XXXXXX" file or folder beside
 * the target, first sweeping ones left by processes no longer running. FolderSwap builds a whole
 * output folder under such a name, and its commit swaps that folder in for the target, in one step
 * where the file system allows it.
 */
#include "host/output/output_place.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host {

namespace fs = std::filesystem;

namespace {

// As the kernel: more links than this in a row is a loop.
constexpr int kMaxLinkHops = 40;

// The umask can only be read by setting it, so it is set to 0 and restored at once.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

fs::path folderOf(const fs::path& target) {
    // A bare name like out.bin has an empty parent; "." keeps the temporary in the current folder,
    // on the same file system as the target.
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

// For video.mp4 this gives ".video.mp4.retrace-"; the leading dot hides it from plain listings.
std::string temporaryPrefix(const fs::path& target) { return fmt::format(".{}.retrace-", target.filename().string()); }

// ".NAME.retrace-PID-XXXXXX" beside target, for mkstemp and mkdtemp.
std::string temporaryPattern(const fs::path& target) {
    // With PID 1234: "dir/.video.mp4.retrace-1234-XXXXXX"; mkstemp and mkdtemp replace the six X.
    return (folderOf(target) / fmt::format("{}{}-XXXXXX", temporaryPrefix(target), ::getpid())).string();
}

// A folder output's own name: "frames/" and "frames" are one folder; "." and ".." are named.
fs::path folderTarget(const fs::path& output) {
    if (output.empty()) throw InputError("output: empty name");
    fs::path p = output.lexically_normal();
    // "frames/" normalizes with an empty file name, so its parent "frames" is the folder meant.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    // "." and ".." name no folder of their own, so they are made absolute: from /home/u/work, "."
    // becomes /home/u/work/, and the next line strips the slash.
    if (p.filename() == "." || p.filename() == ".." || p.filename().empty()) p = fs::absolute(p).lexically_normal();
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    // For example "/" or "/.." would make the swap replace the root.
    if (p == p.root_path()) throw InputError(fmt::format("{}: cannot replace a file system's root", output.string()));
    return p;
}

}  // namespace

fs::path resolveOutput(const fs::path& output) {
    if (output.empty()) throw InputError("output: empty name");
    fs::path p = output;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // A missing path or one that is not a link ends the walk, so a dangling link resolves to
        // the path it points at, which is then created.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // After 40 links in a row the walk stops with the kernel's own "too many levels of
        // symbolic links" message.
        if (hops == kMaxLinkHops) {
            throw InputError(fmt::format("{}: cannot write: {}", output.string(), std::strerror(ELOOP)));
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) throw InputError(fmt::format("{}: cannot write: {}", output.string(), ec.message()));
        // A relative link resolves against the link's own folder: /a/b/out pointing to ../x gives
        // /a/b/../x.
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
}

void refuseInputAsOutput(const fs::path& output, std::span<const fs::path> inputs) {
    struct stat out {};
    // Only an existing regular output can clobber an input; a new name or a device skips the
    // check.
    if (output.empty() || ::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return;
    for (const auto& input : inputs) {
        struct stat in {};
        // Device and inode match the same file under another name or through a link; an input that
        // cannot be stat'ed is skipped.
        if (!input.empty() && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            throw InputError(fmt::format("{}: is the input {}; give the output another name", output.string(),
                                         input.string()));
        }
    }
}

void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = temporaryPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const char* digits = name.c_str() + prefix.size();
        pid_t pid = 0;
        // For ".out.retrace-1234-a8Zk2q" this reads 1234 and stops at the '-'; any other shape is
        // not one of ours and is kept.
        const auto [rest, err] = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (err != std::errc() || *rest != '-' || pid <= 0) continue;
        // A run still alive is writing it; only the leftovers of a killed run go.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        // remove_all takes both leftover files and leftover folders.
        fs::remove_all(it->path(), removeError);
    }
}

TemporaryFile createTemporaryFile(const fs::path& target, mode_t newMode) {
    removeStaleTemporaries(target);
    std::string pattern = temporaryPattern(target);
    // mkostemp creates the file with mode 0600 and writes the real name into pattern.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw InputError(fmt::format("{}: cannot create: {}", target.string(), std::strerror(errno)));
    struct stat old {};
    // Replacing an existing regular file copies its owner and mode; otherwise newMode under the
    // umask, e.g. 0666 with umask 022 gives 0644.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The replaced file's owner where allowed (root, or a group of ours), then its mode.
        // Keeping the group alone is best effort: a file of our own is the fallback.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, newMode & ~currentUmask());
    }
    // The caller owns fd and must close it.
    return {fd, pattern};
}

FolderSwap::FolderSwap(const fs::path& output, bool (*ours)(const std::string& name))
    : target_(resolveOutput(folderTarget(output))) {
    std::error_code ec;
    const auto status = fs::status(target_, ec);
    // A new folder gets 0777 under the umask; an existing one passes its own bits on.
    mode_t mode = 0777 & ~currentUmask();
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            throw InputError(fmt::format("{}: exists and is not a folder", output.string()));
        }
        for (fs::directory_iterator it(target_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Only files of ours: a folder under one of our names holds someone else's work.
            const auto kind = it->symlink_status(ec);
            // A subfolder, device or pipe fails too, even under a name ours accepts.
            if (!ours(name) || !(fs::is_regular_file(kind) || fs::is_symlink(kind))) {
                throw InputError(fmt::format("{}: holds {}, which retrace did not write; give a new or empty folder",
                                             output.string(), name));
            }
        }
        // An error from the listing ends the loop above and is reported here.
        if (ec) throw InputError(fmt::format("{}: cannot read the folder: {}", output.string(), ec.message()));
        mode = static_cast<mode_t>(status.permissions()) & 07777;
    } else {
        // Only the parents are made; the target folder itself appears at commit, by rename.
        fs::create_directories(folderOf(target_), ec);
        if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", output.string(), ec.message()));
    }
    removeStaleTemporaries(target_);
    std::string pattern = temporaryPattern(target_);
    // mkdtemp creates the folder with mode 0700; the chmod below then gives it the chosen mode.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw InputError(fmt::format("{}: cannot make the folder: {}", output.string(), std::strerror(errno)));
    }
    temp_ = pattern;
    pending_ = true;
    ::chmod(temp_.c_str(), mode);
}

FolderSwap::~FolderSwap() {
    if (!pending_) return;
    std::error_code ec;
    fs::remove_all(temp_, ec);
}

void FolderSwap::commit() {
    if (!pending_) return;
    struct stat st {};
    // No target at all: a plain rename puts the new folder in place.
    if (::lstat(target_.c_str(), &st) != 0) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            throw InputError(fmt::format("{}: cannot write: {}", target_.string(), std::strerror(errno)));
        }
        pending_ = false;
        return;
    }
    // Swap in one step where the file system can; the old folder then lies under the
    // temporary name and goes.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        std::error_code ec;
        // After the exchange, temp_ names the old folder, which is removed.
        fs::remove_all(temp_, ec);
        pending_ = false;
        return;
    }
    // EINVAL or ENOSYS means the file system or kernel cannot exchange; any other error is real.
    if (errno != EINVAL && errno != ENOSYS) {
        throw InputError(fmt::format("{}: cannot write: {}", target_.string(), std::strerror(errno)));
    }
    // Else in two: the old folder moves aside (over an empty placeholder), the new one in.
    std::string aside = temporaryPattern(target_);
    // Renaming a folder over an empty folder is allowed, so the placeholder reserves a unique name
    // for the old folder.
    if (::mkdtemp(aside.data()) == nullptr || ::rename(target_.c_str(), aside.c_str()) != 0) {
        const int err = errno;
        ::rmdir(aside.c_str());
        throw InputError(fmt::format("{}: cannot write: {}", target_.string(), std::strerror(err)));
    }
    // If the new folder cannot move in, the old one goes back, and pending_ stays set so the
    // destructor removes the new one.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::rename(aside.c_str(), target_.c_str());
        throw InputError(fmt::format("{}: cannot write: {}", target_.string(), std::strerror(err)));
    }
    pending_ = false;
    std::error_code ec;
    // The old folder is removed last.
    fs::remove_all(aside, ec);
}

}  // namespace retrace::host
