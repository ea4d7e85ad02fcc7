#include "cli/process_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "host/window/window_player.hpp"

namespace retrace::cli {
namespace {

bool dialogs = false;

}  // namespace

void reportFailuresInDialog() { dialogs = true; }

void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one. Read-only, so writes to a closed standard
        // output fail (EBADF) and are reported instead of vanishing.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
    // Output that fits the buffer fails, if it does, at the last flush, where its reason is still
    // known: with stdio's 4 KiB, a text of exactly 4096 bytes failed earlier and lost it.
    if (::isatty(STDOUT_FILENO) == 0) {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
}

std::string oneLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            line += fmt::format("\\x{:02X}", u);
        } else {
            line += c;
        }
    }
    return line;
}

int reportFailure(std::string_view message, int status) {
    std::fflush(stdout);
    std::string line = "retrace: " + oneLine(message) + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (dialogs && ::isatty(STDERR_FILENO) == 0) {
        host::window::showErrorDialog("retrace", fmt::format("This intro cannot be played.\n\n{}", message));
    }
    return status;
}

int finishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const int err = errno;
    std::clearerr(stdout);
    // What failed first is the one to report.
    if (status != 0) return status;
    return reportFailure(fmt::format("standard output: write failed{}{}", err != 0 ? ": " : "",
                                     err != 0 ? std::strerror(err) : ""),
                         kExitFailed);
}

}  // namespace retrace::cli
