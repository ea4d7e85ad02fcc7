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
#include "host/authoring/locate.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"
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
    cmd->add_option("FILE", args->file, "Content image (159,097 bytes), a bundle, or any file that carries an image")
        ->required()
        ->check(nonEmptyName());
    addPlayOptions(*cmd, *args);
    return {cmd, [args] {
                const auto image = readImageFrom(args->file);
                const auto title = fmt::format("retrace: {}", std::filesystem::path(args->file).filename().string());
                return play(ImageSpan(image.data(), image.size()), title, *args);
            }};
}

Action addDefaultPlay(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    addPlayOptions(app, *args);
    return [args] {
        if (const auto bundled = host::selfBundledImage()) {
            return play(ImageSpan(bundled->data(), bundled->size()), executableName(), *args);
        }
        return play(host::builtinIntro(), "retrace", *args);
    };
}

}  // namespace retrace::cli
