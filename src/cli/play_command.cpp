// retrace play FILE, and retrace with no command: plays an intro in a window, or in the
// terminal where there is no display, then shows the end screen on the terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/builtin_intro.hpp"
#include "host/bundle.hpp"
#include "host/console.hpp"
#include "host/end_screen.hpp"
#include "host/authoring/live_sources.hpp"
#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"
#include "host/terminal/terminal_player.hpp"
#include "host/window/window_player.hpp"

namespace retrace::cli {
namespace {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

struct PlayArgs {
    std::string file;
    bool terminal = false;
    bool integerScale = false;
    bool fullscreen = false;
    bool stats = false;
    bool watch = false;
};

void addPlayOptions(CLI::App& app, PlayArgs& args) {
    app.add_flag("--terminal", args.terminal, "Play in the terminal even where a window could open");
    app.add_flag("--integer-scale", args.integerScale, "Scale the window's 640x480 picture by whole numbers only");
    app.add_flag("--fullscreen", args.fullscreen, "Start in fullscreen (F11 or Alt+Enter switch)");
    app.add_flag("--stats", args.stats, "At the end, print frame timing and CPU use of the window to standard error");
}

// The end screen goes to the terminal the program was started from: standard output, or
// standard error when standard output was redirected (it then has the exit text).
void showEndScreen(const host::RunOutcome& outcome) {
    std::FILE* terminal = ::isatty(STDOUT_FILENO) != 0 ? stdout : ::isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
    if (terminal == nullptr) return;
    std::fflush(stdout);
    const auto text = host::renderEndScreen(outcome.textScreen, outcome.cursorRow, host::terminalColoursFromEnvironment());
    std::fwrite(text.data(), 1, text.size(), terminal);
    std::fflush(terminal);
}

// With a live reload, a run that ends because the sources changed (restarting turned true)
// returns nullopt without the end screen, for the caller to start the next.
std::optional<int> play(ImageSpan image, const std::string& title, const PlayArgs& args,
                        const host::LiveReload* reload = nullptr, const bool* restarting = nullptr) {
    // On a terminal the exit text shows as part of the end screen; elsewhere standard output
    // is redirected, as at a DOS prompt: it gets the exit text byte for byte, and the end screen
    // keeps its cursor in the top-left corner.
    host::StreamConsole stream(stdout);
    machine::ConsoleOutput* console = ::isatty(STDOUT_FILENO) != 0 ? nullptr : &stream;

    std::optional<host::RunOutcome> outcome;
    if (!args.terminal && host::window::displayAvailable()) {
        host::window::WindowOptions options;
        options.title = title;
        options.integerScale = args.integerScale;
        options.fullscreen = args.fullscreen;
        options.stats = args.stats;
        options.reload = reload;
        std::string why;
        const auto result = host::window::playInWindow(image, console, options, why);
        if (result) {
            if (result->signal != 0) {
                std::signal(result->signal, SIG_DFL);
                std::raise(result->signal);
            }
            if (result->closed) return 0;
            outcome = result->outcome;
        } else if (host::terminal::terminalAvailable()) {
            fmt::print(stderr, "retrace: cannot open a window ({}): playing in the terminal\n", why);
        } else {
            throw host::InputError(fmt::format("cannot open a window ({}) and there is no terminal to play in", why));
        }
    }
    if (!outcome) {
        if (!host::terminal::terminalAvailable()) {
            throw host::InputError("no display to open a window on (DISPLAY is not set) and no terminal to play in");
        }
        outcome = host::terminal::playInTerminal(image, console, reload);
    }
    if (restarting != nullptr && *restarting) return std::nullopt;
    showEndScreen(*outcome);
    return outcome->exitCode.value_or(0);
}

// play SRC --watch: the show starts again whenever a save packs; a save that does not keeps
// the last good intro running with the error over it.
int playWatching(const PlayArgs& args) {
    host::authoring::LiveSources live(args.file);
    bool restarting = false;
    const host::LiveReload reload{[&] { return restarting = live.poll(); }, [&] { return live.error(); }};
    const auto title = fmt::format("retrace: {}", std::filesystem::path(args.file).filename().string());
    for (;;) {
        restarting = false;
        const std::vector<std::uint8_t> image = live.image();  // the run keeps its own while sources change
        if (const auto code = play(ImageSpan(image.data(), image.size()), title, args, &reload, &restarting)) return *code;
    }
}

std::string executableName() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("retrace") : self.filename().string();
}

}  // namespace

std::vector<std::uint8_t> readImageFrom(const std::string& file) {
    if (auto packed = host::authoring::packIfSources(file)) return std::move(*packed);
    auto bytes = host::readFile(file);
    if (bytes.size() == player::content::kImageSize) return bytes;
    // A bundle's own trailer first: the executable before its image holds the built-in intro,
    // which a search through the bytes would find too.
    if (const auto image = host::bundledImage(bytes)) return {image->begin(), image->end()};
    return host::loadImageFromAnyFile(file);
}

Command addPlayCommand(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    auto* cmd = app.add_subcommand("play", "Play an intro in a window (in the terminal where there is no display)");
    cmd->add_option("FILE", args->file, "Content image (159,097 bytes), a bundle, any file that carries an image, or a source folder")->required();
    addPlayOptions(*cmd, *args);
    cmd->add_flag("--watch", args->watch,
                  "FILE is a source folder: pack it again on every save and start the show again; a save that does "
                  "not pack keeps the last good intro, with the error shown over it");
    return {cmd, [args] {
                if (args->watch) return playWatching(*args);
                const auto image = readImageFrom(args->file);
                const auto title = fmt::format("retrace: {}", std::filesystem::path(args->file).filename().string());
                return *play(ImageSpan(image.data(), image.size()), title, *args);
            }};
}

Action addDefaultPlay(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    addPlayOptions(app, *args);
    return [args] {
        if (const auto bundled = host::selfBundledImage()) {
            return *play(ImageSpan(bundled->data(), bundled->size()), executableName(), *args);
        }
        return *play(host::builtinIntro(), "retrace", *args);
    };
}

}  // namespace retrace::cli
