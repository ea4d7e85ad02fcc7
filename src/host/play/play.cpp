#include "host/play/play.hpp"

#include <sys/ioctl.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/session/console.hpp"
#include "host/terminal/ansi_end_screen.hpp"
#include "host/terminal/terminal_player.hpp"
#include "host/window/window_player.hpp"

namespace retrace::host {
namespace {

// The end screen goes to the terminal the program was started from: standard output, or
// standard error when standard output was redirected (it then has the exit text).
void showEndScreen(const RunOutcome& outcome) {
    std::FILE* terminal = ::isatty(STDOUT_FILENO) != 0 ? stdout : ::isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
    if (terminal == nullptr) return;
    std::fflush(stdout);
    winsize size{};
    const int columns = ::ioctl(::fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const auto text = renderEndScreen(outcome.textScreen, outcome.cursorRow, terminalColoursFromEnvironment(), columns);
    std::fwrite(text.data(), 1, text.size(), terminal);
    std::fflush(terminal);
    if (columns < 80 && text != renderEndScreen(outcome.textScreen, outcome.cursorRow, terminalColoursFromEnvironment())) {
        fmt::print(stderr, "retrace: note: the end screen is 80 columns wide and this terminal {}: its rows are cut "
                           "at the right\n", columns);
    }
}

}  // namespace

int playIntro(std::span<const std::uint8_t, player::content::kImageSize> image, const PlayRequest& request) {
    // On a terminal the exit text shows as part of the end screen; elsewhere standard output
    // is redirected, as at a DOS prompt: it gets the exit text byte for byte, and the end screen
    // keeps its cursor in the top-left corner.
    StreamConsole stream(stdout);
    machine::ConsoleOutput* console = ::isatty(STDOUT_FILENO) != 0 ? nullptr : &stream;

    std::optional<RunOutcome> outcome;
    if (!request.terminal && window::displayAvailable()) {
        window::WindowOptions options;
        options.program = request.program;
        options.title = request.title;
        options.integerScale = request.integerScale;
        options.fullscreen = request.fullscreen;
        options.stats = request.stats;
        options.keyLog = request.keyLog;
        options.shotName = request.shotName;
        options.shotsDir = request.shotsDir;
        options.writeShot = request.writeShot;
        options.reload = request.reload;
        options.sources = request.sources;
        std::string why;
        const auto result = window::playInWindow(image, console, options, why);
        if (result) {
            if (result->closed && request.sessionEnded) request.sessionEnded(false);
            if (result->signal != 0) {
                std::signal(result->signal, SIG_DFL);
                std::raise(result->signal);
            }
            if (result->closed) return 0;
            outcome = result->outcome;
        } else if (terminal::terminalAvailable()) {
            fmt::print(stderr, "{}: cannot open a window ({}): playing in the terminal\n", request.program, why);
        } else {
            throw InputError(fmt::format("cannot open a window ({}) and there is no terminal to play in", why));
        }
    }
    if (!outcome) {
        if (!terminal::terminalAvailable()) {
            if (request.terminal) throw InputError("--terminal: there is no terminal to play in");
            throw InputError("no display to open a window on (DISPLAY is not set) and no terminal to play in");
        }
        outcome = terminal::playInTerminal(image, console, request.keyLog, request.reload, request.sources);
    }
    if (request.sessionEnded) request.sessionEnded(outcome->exitCode.has_value());
    showEndScreen(*outcome);
    return outcome->exitCode.value_or(0);
}

}  // namespace retrace::host
