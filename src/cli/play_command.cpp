// retrace play FILE, and retrace with no command: plays an intro in a window, or in the
// terminal where there is no display, then shows the end screen on the terminal.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/builtin_intro.hpp"
#include "host/bundle.hpp"
#include "host/errors.hpp"
#include "host/image_input.hpp"
#include "host/play.hpp"

namespace retrace::cli {
namespace {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

struct PlayArgs {
    std::string file;
    bool terminal = false;
    bool integerScale = false;
    bool fullscreen = false;
    bool stats = false;
};

void addPlayOptions(CLI::App& app, PlayArgs& args) {
    app.add_flag("--terminal", args.terminal, "Play in the terminal even where a window could open");
    app.add_flag("--integer-scale", args.integerScale, "Scale the window's 640x480 picture by whole numbers only");
    app.add_flag("--fullscreen", args.fullscreen, "Start in fullscreen (F11 or Alt+Enter switch)");
    app.add_flag("--stats", args.stats, "At the end, print frame timing and CPU use of the window to standard error");
}

int play(ImageSpan image, const std::string& title, const PlayArgs& args) {
    host::PlayRequest request;
    request.title = title;
    request.terminal = args.terminal;
    request.integerScale = args.integerScale;
    request.fullscreen = args.fullscreen;
    request.stats = args.stats;
    return host::playIntro(image, request);
}

int playFile(const std::string& file, const PlayArgs& args) {
    const auto found = host::resolveImage(file);
    const auto title = fmt::format("retrace: {}", std::filesystem::path(found.where()).filename().string());
    return play(ImageSpan(found.bytes.data(), found.bytes.size()), title, args);
}

std::string executableName() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("retrace") : self.filename().string();
}

}  // namespace

Command addPlayCommand(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    auto* cmd = app.add_subcommand("play", "Play an intro in a window (in the terminal where there is no display)");
    cmd->add_option("FILE", args->file, kImageInputHelp)->required()->check(nonEmptyName());
    addPlayOptions(*cmd, *args);
    return {cmd, [args] { return playFile(args->file, *args); }};
}

Action addDefaultPlay(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    // `retrace FILE` is `retrace play FILE`. Command names are recognised first, so a file named
    // like a command still needs `play` (or a path such as ./record).
    const auto* file =
        app.add_option("FILE", args->file, std::string(kImageInputHelp) + ": plays it as play FILE does")->check(nonEmptyName());
    addPlayOptions(app, *args);
    return [args, file] {
        if (file->count() > 0) return playFile(args->file, *args);
        if (const auto bundled = host::selfBundledImage()) {
            return play(ImageSpan(bundled->data(), bundled->size()), executableName(), *args);
        }
        return play(host::builtinIntro(), "retrace", *args);
    };
}

}  // namespace retrace::cli
