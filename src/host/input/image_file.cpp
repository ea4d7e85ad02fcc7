#include "host/input/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <fmt/format.h>
#include <fmt/std.h>

#include "host/common/errors.hpp"

namespace retrace::host {

namespace {

// A pipe, or the terminal standard input is reading.
bool waitsForSomeone(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISFIFO(st.st_mode)) return true;
    struct stat in {};
    return S_ISCHR(st.st_mode) && ::isatty(STDIN_FILENO) != 0 && ::fstat(STDIN_FILENO, &in) == 0 &&
           in.st_rdev == st.st_rdev;
}

// While an input is read, SIGINT, SIGTERM and SIGHUP interrupt a wait for it (a pipe no one
// writes, a terminal no one types at) instead of letting it restart. Once the file is closed
// the earlier handling comes back and a signal that came is raised again under it: the default
// ends the program as the signal does, and a command's own handler hears of it.
class InterruptibleRead {
public:
    // Reads on several threads (a batch) share one installation: the first installs, the last
    // restores.
    InterruptibleRead() {
        const std::lock_guard guard(lock_);
        if (readers_++ > 0) return;
        caught_ = 0;
        struct sigaction act {};
        act.sa_handler = [](int signal) { caught_ = signal; };
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;  // no SA_RESTART
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], nullptr, &previous_[i]);
            // A signal ignored (as nohup asks) stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &act, nullptr);
        }
    }
    ~InterruptibleRead() {
        const std::lock_guard guard(lock_);
        if (--readers_ > 0) return;
        for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
        if (caught_ != 0) ::raise(caught_);
    }
    InterruptibleRead(const InterruptibleRead&) = delete;
    InterruptibleRead& operator=(const InterruptibleRead&) = delete;
    [[nodiscard]] static bool interrupted() { return caught_ != 0; }

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    static inline volatile std::sig_atomic_t caught_ = 0;
    static inline std::mutex lock_;
    static inline int readers_ = 0;
    static inline std::array<struct sigaction, 3> previous_{};
};

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// At most limit + 1 bytes of the file: enough to tell that it holds more than limit.
std::vector<std::uint8_t> readUpTo(const std::filesystem::path& path, std::size_t limit) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw InputError(fmt::format("{}: is a folder, not a file", path.string()));
    }
    // Opening a pipe waits for its writer, and the terminal for its typist: say what is awaited.
    if (::isatty(STDERR_FILENO) != 0 && waitsForSomeone(path)) {
        std::fprintf(stderr, "retrace: waiting for %s to be written and closed...\n", path.c_str());
    }
    const InterruptibleRead signals;
    const auto interrupted = [&] { return InputError(fmt::format("{}: interrupted while waiting for it", path.string())); };
    Descriptor in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno == EINTR && InterruptibleRead::interrupted()) throw interrupted();
        throw InputError(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
    }
    // Read in blocks up to the bound, so an endless source (/dev/zero) is refused, not hoarded.
    // Room for all at once (a file's size where known), so the bytes are never copied to grow:
    // the memory used is what was read, not twice that.
    std::vector<std::uint8_t> bytes;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : limit;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(ec ? limit : size, limit)) + 1);
    constexpr std::size_t kBlock = 1 << 20;
    while (bytes.size() <= limit) {
        const std::size_t had = bytes.size();
        const std::size_t want = std::min(kBlock, limit + 1 - had);
        bytes.resize(had + want);
        const ssize_t got = ::read(in.fd, bytes.data() + had, want);
        bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0) break;
        if (got < 0) {
            if (errno != EINTR) throw InputError(fmt::format("{}: read failed: {}", path.string(), std::strerror(errno)));
            if (InterruptibleRead::interrupted()) throw interrupted();
        }
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    auto bytes = readUpTo(path, kMaxFileSize);
    if (bytes.size() > kMaxFileSize) {
        throw InputError(fmt::format("{}: too large: more than {} MiB", path.string(), kMaxFileSize >> 20));
    }
    return bytes;
}

void checkSourceFile(const std::filesystem::path& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw InputError(fmt::format("{}: cannot open: {}", path.string(), std::strerror(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        throw InputError(fmt::format("{}: not a plain file (a pipe, device or folder): a source is a file", path.string()));
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        throw InputError(fmt::format("{}: {} bytes: a source of this kind holds at most {} MiB", path.string(),
                                     st.st_size, limit >> 20));
    }
}

std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path, std::size_t limit) {
    checkSourceFile(path, limit);
    auto bytes = readUpTo(path, limit);
    if (bytes.size() > limit) {  // grew since
        throw InputError(fmt::format("{}: a source of this kind holds at most {} MiB", path.string(), limit >> 20));
    }
    return bytes;
}

}  // namespace retrace::host
