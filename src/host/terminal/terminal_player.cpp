#include "host/terminal/terminal_player.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/terminal/half_blocks.hpp"
#include "host/terminal/terminal_keys.hpp"
#include "machine/clock.hpp"
#include "machine/machine.hpp"

namespace retrace::host::terminal {
namespace {

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";
constexpr std::array kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handlers need to put the terminal back; set only while a Tty is open.
volatile std::sig_atomic_t gTtyFd = -1;
termios gSavedModes{};
std::atomic<bool> gResized{false};

void writeAll(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone: nothing more to show
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

void restoreFromSignal(int sig) {
    const int fd = gTtyFd;
    if (fd >= 0) {
        // ESC first ends any sequence the writer was cut off in.
        [[maybe_unused]] const ssize_t n = ::write(fd, kLeave.data(), kLeave.size());
        ::tcsetattr(fd, TCSANOW, &gSavedModes);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when the handler returns: the default action ends the program
}

void noteResize(int) { gResized = true; }

std::atomic<bool> gResumed{false};
termios gRawModes{};

// Ctrl+Z (or a stop from outside): the terminal as it was, the process stopped; once it goes
// on (fg), raw mode and the alternate screen again, drawn whole, and the show's clock taken up
// where it stopped.
void suspend(int) {
    const int saved = errno;
    const int fd = gTtyFd;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, kLeave.data(), kLeave.size());
        ::tcsetattr(fd, TCSANOW, &gSavedModes);
    }
    struct sigaction stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine{};
    ::sigaction(SIGTSTP, &stop, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (fd >= 0) {
        ::tcsetattr(fd, TCSANOW, &gRawModes);
        [[maybe_unused]] const ssize_t n = ::write(fd, kEnter.data(), kEnter.size());
    }
    gResized = true;  // everything drawn again
    gResumed = true;
    errno = saved;
}

// The controlling terminal, read and written: /dev/tty, or where there is none (a bare root)
// standard input when that is a terminal open both ways. -1 when there is no terminal.
int openTerminal() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && ::isatty(STDIN_FILENO) != 0 && (::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_RDWR) {
        fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    }
    if (fd >= 0 && ::isatty(fd) == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The controlling terminal in raw input mode on its alternate screen, for the show's length.
class Tty {
public:
    Tty() {
        fd_ = openTerminal();
        if (fd_ < 0) throw InputError("no display and no terminal to play in");
        if (::tcgetattr(fd_, &saved_) != 0) {
            ::close(fd_);
            throw InputError("no display and no terminal to play in");
        }
        std::string why;
        const auto kind = terminalKind(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("LC_ALL"),
                                       std::getenv("LC_CTYPE"), std::getenv("LANG"), why);
        if (!kind) {
            ::close(fd_);
            throw InputError(why);
        }
        kind_ = *kind;
        gSavedModes = saved_;
        struct sigaction fatal{};
        fatal.sa_handler = restoreFromSignal;
        sigemptyset(&fatal.sa_mask);
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &fatal, &previous_[i]);
        struct sigaction winch{};
        winch.sa_handler = noteResize;
        sigemptyset(&winch.sa_mask);
        winch.sa_flags = SA_RESTART;
        ::sigaction(SIGWINCH, &winch, &previousWinch_);

        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        gRawModes = raw;
        struct sigaction tstp{};
        tstp.sa_handler = suspend;
        sigemptyset(&tstp.sa_mask);
        tstp.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &tstp, &previousTstp_);
        gTtyFd = fd_;
        ::tcsetattr(fd_, TCSANOW, &raw);
        writeAll(fd_, kEnter);
    }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;
    ~Tty() {
        // No stop in between: it would put the show's modes back after these.
        sigset_t tstp, old;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        ::pthread_sigmask(SIG_BLOCK, &tstp, &old);
        writeAll(fd_, kLeave);
        ::tcsetattr(fd_, TCSADRAIN, &saved_);
        gTtyFd = -1;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &previous_[i], nullptr);
        ::sigaction(SIGWINCH, &previousWinch_, nullptr);
        ::sigaction(SIGTSTP, &previousTstp_, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);  // a stop asked for meanwhile comes now
        ::close(fd_);
    }

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const TerminalKind& kind() const { return kind_; }
    [[nodiscard]] Layout layout() const {
        winsize ws{};
        if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return fitPicture(80, 24);
        return fitPicture(ws.ws_col, ws.ws_row);
    }

private:
    int fd_ = -1;
    TerminalKind kind_;
    termios saved_{};
    std::array<struct sigaction, kFatalSignals.size()> previous_{};
    struct sigaction previousWinch_{};
    struct sigaction previousTstp_{};
};

// Takes frames on the PC's thread and draws the newest on a thread of its own; reads keys.
class TerminalShow final : public LiveHost {
public:
    explicit TerminalShow(Tty& tty) : tty_(tty), back_(kFrameBytes), front_(kFrameBytes) {
        // The writer takes no signals: their handlers run on the PC's thread.
        sigset_t all, old;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        writer_ = std::thread([this] { draw(); });
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    TerminalShow(const TerminalShow&) = delete;
    TerminalShow& operator=(const TerminalShow&) = delete;
    ~TerminalShow() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        writer_.join();
        // The answers still on their way are read here: after the show they would reach the
        // shell as typed text.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (inFlight_ > 0 && asking_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const auto decoded = readInput(static_cast<int>(left.count()));
            if (!decoded) break;
            inFlight_ -= decoded->positionReports;
        }
    }

    void frameCompleted(const machine::Frame& frame) override {
        {
            std::lock_guard lock(mutex_);
            std::memcpy(back_.data(), frame.rgb, kFrameBytes);
            fresh_ = true;
        }
        wake_.notify_one();
    }

    void beginRun(machine::Machine& pc) override {
        pc_ = &pc;
        clock_ = machine::WallClock{};
    }
    void waitForRetrace(std::uint64_t n) override {
        if (gResumed.exchange(false)) clock_ = machine::WallClock{};  // no rush to catch up a stop
        clock_.waitForRetrace(n);
    }

    // The status is text over the picture's top or bottom rows, away from the band; said on
    // standard error too where that is not this terminal.
    void frameDone(const machine::Machine&, std::uint64_t, SourcesStatus status) override {
        std::lock_guard lock(mutex_);
        if (status.text == status_.text && status.onTop() == status_.onTop()) return;
        if (status.text != status_.text && ::isatty(STDERR_FILENO) == 0) reportStatus(status.text);
        statusChanged_ = true;
        status_ = std::move(status);
    }

    void requestRestart(Restart why) override {
        restart_ = why;
        if (pc_ != nullptr) pc_->requestStop();
    }
    Restart takeRestart() override { return std::exchange(restart_, Restart::None); }

    void keysAfterFrame(std::int64_t, machine::ScanCodes& out) override {
        int reports = 0;
        while (const auto decoded = readInput(0)) {
            for (const std::uint8_t b : decoded->codes) out.add(b);
            reports += decoded->positionReports;
        }
        if (reports > 0) {
            {
                std::lock_guard lock(mutex_);
                inFlight_ = std::max(0, inFlight_ - reports);
                answered_ = true;
            }
            wake_.notify_one();
        }
    }

private:
    static constexpr std::size_t kFrameBytes = machine::kFrameBytes;

    // One read of the terminal's input, decoded, once some comes within timeoutMs; nullopt when
    // none does (or the terminal is gone).
    std::optional<InputDecoder::Decoded> readInput(int timeoutMs) {
        pollfd p{tty_.fd(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return std::nullopt;
        std::array<std::uint8_t, 256> buf{};
        const ssize_t n = ::read(tty_.fd(), buf.data(), buf.size());
        if (n <= 0) return std::nullopt;
        return input_.feed({buf.data(), static_cast<std::size_t>(n)});
    }
    static constexpr int kInFlight = 2;
    // How long a first answer may take (a terminal that gives none shows at full speed after
    // this), and a later one (a link stalled this long is asked again).
    static constexpr std::chrono::milliseconds kFirstAnswerWait{1000};
    static constexpr std::chrono::milliseconds kAnswerWait{2000};

    void draw() {
        Layout layout = tty_.layout();
        std::vector<Cell> shown;
        SourcesStatus status;
        bool statusStale = false;
        std::vector<int> statusRows;  // the terminal rows the status was written on
        // The status wrapped for the terminal's size, kept until the text or the size changes.
        std::vector<std::string> wrapped;
        std::string wrappedText;
        Layout wrappedFor{};
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // At most kInFlight frames on their way: the terminal answers a position request
                // only once it has taken in all that came before, so however slow the link, the
                // picture lags the PC by a frame or two and the frames between are dropped. A
                // terminal that never answers gets no such pacing; one that stops answering
                // (its link stalled for seconds) is asked again.
                const auto answeredOrStopped = [this] { return inFlight_ < kInFlight || stop_; };
                if (!wake_.wait_for(lock, answeredOrStopped() || answered_ ? kAnswerWait : kFirstAnswerWait,
                                    answeredOrStopped)) {
                    if (!answered_) asking_ = false;
                    inFlight_ = 0;
                }
                if (gResumed.load()) inFlight_ = 0;  // answers to what went before a stop may be lost
                wake_.wait(lock, [this] { return fresh_ || stop_; });
                if (!fresh_) return;
                std::swap(back_, front_);
                fresh_ = false;
                status = status_;
                if (statusChanged_) {
                    shown.clear();  // the rows under the old status are drawn again
                    statusStale = true;
                }
                statusChanged_ = false;
            }
            std::string out;
            if (gResized.exchange(false)) {
                layout = tty_.layout();
                shown.clear();
                out = "\x1b[0m\x1b[2J";
            }
            if (statusStale) {
                // The rows are cleared whole: a shorter status leaves nothing of a longer one in
                // the margins beside the picture, which the cells below do not cover.
                for (const int row : statusRows) out += fmt::format("\x1b[{};1H\x1b[0m\x1b[2K", row);
                statusRows.clear();
                statusStale = false;
            }
            auto cells = forTerminal(sampleFrame(front_.data(), layout), tty_.kind());
            out += drawCells(cells, shown, layout, tty_.kind());
            if (!status.text.empty()) {
                // Written after every frame over the top or bottom rows, away from the band,
                // wrapped at the terminal's width; the rows are drawn again when it goes.
                const int height = std::max(1, layout.rows);
                if (status.text != wrappedText || layout.columns != wrappedFor.columns || layout.rows != wrappedFor.rows) {
                    wrapped = wrapWords(status.text, static_cast<std::size_t>(std::max(1, layout.columns)),
                                        static_cast<std::size_t>(std::max(1, height / 4)), "\u2026", true);
                    wrappedText = status.text;
                    wrappedFor = layout;
                }
                const auto& rows = wrapped;
                const int first = status.onTop() ? 1 : height - static_cast<int>(rows.size()) + 1;
                statusRows.clear();
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    statusRows.push_back(first + static_cast<int>(i));
                    out += fmt::format("\x1b[{};1H\x1b[0;97;41m{}\x1b[0m", statusRows.back(), rows[i]);
                }
            }
            bool ask = false;
            {
                std::lock_guard lock(mutex_);
                if (asking_) {
                    ++inFlight_;
                    ask = true;
                }
            }
            if (ask) out += "\x1b[6n";
            writeAll(tty_.fd(), out);
            shown = std::move(cells);
        }
    }

    Tty& tty_;
    machine::Machine* pc_ = nullptr;  // used on the PC's thread only
    machine::WallClock clock_;        // likewise
    Restart restart_ = Restart::None; // likewise
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::uint8_t> back_, front_;
    bool fresh_ = false;
    bool stop_ = false;
    SourcesStatus status_;
    bool statusChanged_ = false;
    int inFlight_ = 0;      // frames written whose position request is not answered yet
    bool asking_ = true;    // false once the terminal has shown it does not answer
    bool answered_ = false; // an answer came
    InputDecoder input_;    // used on the PC's thread only
    std::thread writer_;
};

}  // namespace

bool terminalAvailable() {
    const int fd = openTerminal();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

RunOutcome playInTerminal(std::span<const std::uint8_t, player::content::kImageSize> image,
                          machine::ConsoleOutput* console, KeyLog* keyLog, const LiveReload* reload,
                          const ShowSources* sources) {
    Tty tty;
    gResized = false;
    TerminalShow show(tty);
    return runLiveShow(image, show, {console, keyLog, reload, sources});
}

}  // namespace retrace::host::terminal
