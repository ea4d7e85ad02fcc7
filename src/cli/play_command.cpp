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
#include "host/atomic_file.hpp"
#include "host/builtin_intro.hpp"
#include "host/bundle.hpp"
#include "host/console.hpp"
#include "host/end_screen.hpp"
#include "host/authoring/locate.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"
#include "host/key_script.hpp"
#include "host/record/recording.hpp"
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
    std::string saveKeys;  // the session's keys, as a key script
    std::string record;    // a recording of the session, made when it ends
    std::string shots;     // where the window's screenshot key writes
};

void addPlayOptions(CLI::App& app, PlayArgs& args) {
    app.add_flag("--terminal", args.terminal, "Play in the terminal even where a window could open");
    app.add_flag("--integer-scale", args.integerScale, "Scale the window's 640x480 picture by whole numbers only");
    app.add_flag("--fullscreen", args.fullscreen, "Start in fullscreen (F11 or Alt+Enter switch)");
    app.add_flag("--stats", args.stats, "At the end, print frame timing and CPU use of the window to standard error");
    app.add_option("--save-keys", args.saveKeys,
                   "At the end, write the keys the show was given, with their frames, to this file in the --keys "
                   "notation (record --keys-file FILE replays the session frame for frame)");
    app.add_option("--shots", args.shots,
                   "Folder for the window's screenshots (F12 or Ctrl+F5: the frame on screen as retrace shot "
                   "writes it, NAME-FRAME.png; default: the current folder)");
    app.add_option("--record", args.record,
                   "When the show ends, record it from its keys to this output as record -o does (its format "
                   "from the name), headless, with 2 s of the end screen");
}

// Writes the session's keys as a key script, whole or not at all.
void saveKeys(const std::string& path, const host::KeyLog& log) {
    const std::string text = host::keyScriptText(log.events()) + "\n";
    host::AtomicFile file(path);
    file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    file.commit();
}

// Records the session that just ended from its keys.
void recordSession(ImageSpan image, const std::string& out, const host::KeyLog& log) {
    host::record::RecordRequest request;
    request.content.keys = host::keyScriptText(log.events());
    request.content.holdSeconds = 2.0;
    request.out = out;
    request.programOutput = false;  // the session has printed it already
    host::record::record(image, request);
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

int play(ImageSpan image, const std::string& title, const std::string& name, const PlayArgs& args) {
    // On a terminal the exit text shows as part of the end screen; elsewhere standard output
    // is redirected, as at a DOS prompt: it gets the exit text byte for byte, and the end screen
    // keeps its cursor in the top-left corner.
    host::StreamConsole stream(stdout);
    machine::ConsoleOutput* console = ::isatty(STDOUT_FILENO) != 0 ? nullptr : &stream;

    std::error_code ec;
    if (!args.shots.empty() && !std::filesystem::is_directory(args.shots, ec)) {
        throw host::InputError(fmt::format("{}: not a folder (--shots)", args.shots));
    }
    if (args.record == "-") throw host::InputError("play: --record needs a file or folder, not standard output");
    host::KeyLog keyLog;
    host::KeyLog* log = args.saveKeys.empty() && args.record.empty() ? nullptr : &keyLog;
    const auto keep = [&] {
        if (!args.saveKeys.empty()) saveKeys(args.saveKeys, keyLog);
    };

    std::optional<host::RunOutcome> outcome;
    if (!args.terminal && host::window::displayAvailable()) {
        host::window::WindowOptions options;
        options.title = title;
        options.integerScale = args.integerScale;
        options.fullscreen = args.fullscreen;
        options.stats = args.stats;
        options.keyLog = log;
        options.shotName = name;
        if (!args.shots.empty()) options.shotsDir = args.shots;
        std::string why;
        const auto result = host::window::playInWindow(image, console, options, why);
        if (result) {
            if (result->closed) keep();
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
        outcome = host::terminal::playInTerminal(image, console, log);
    }
    keep();
    showEndScreen(*outcome);
    if (!args.record.empty()) {
        if (!outcome->exitCode) throw host::InputError("play: the show did not end: nothing recorded");
        recordSession(image, args.record, keyLog);
    }
    return outcome->exitCode.value_or(0);
}

std::string executableName() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("retrace") : self.filename().string();
}

}  // namespace

std::vector<std::uint8_t> readImageFrom(const std::string& file) {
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
    cmd->add_option("FILE", args->file, "Content image (159,097 bytes), a bundle, or any file that carries an image")->required();
    addPlayOptions(*cmd, *args);
    return {cmd, [args] {
                const auto image = readImageFrom(args->file);
                const auto title = fmt::format("retrace: {}", std::filesystem::path(args->file).filename().string());
                return play(ImageSpan(image.data(), image.size()), title,
                            std::filesystem::path(args->file).stem().string(), *args);
            }};
}

Action addDefaultPlay(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    addPlayOptions(app, *args);
    return [args] {
        if (const auto bundled = host::selfBundledImage()) {
            return play(ImageSpan(bundled->data(), bundled->size()), executableName(), executableName(), *args);
        }
        return play(host::builtinIntro(), "retrace", "retrace", *args);
    };
}

}  // namespace retrace::cli
