// retrace-player: the stand-alone player that `retrace bundle` copies and appends an intro to.
// Made of the emulated PC, the player and the window and terminal hosts only, with its C++
// runtime linked in and SDL loaded when a window is wanted, so that a bundle starts on any
// Linux machine with a C library. Its few options are read by hand.
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "host/play/play.hpp"
#include "host/window/window_keys.hpp"
#include "version.hpp"

namespace {

// Kept apart from 1, which main returns when the intro cannot be played from its input.
constexpr int kUsageError = 2;

// Takes the last part of the path in argv[0], so "/opt/demo/intro" gives "intro". A null argv[0],
// an empty one or one ending in a separator has no file name and falls back to "retrace-player".
std::string programName(const char* argv0) {
    const std::string name = std::filesystem::path(argv0 != nullptr ? argv0 : "").filename().string();
    return name.empty() ? std::string("retrace-player") : name;
}

// {0} is the program name, used several times. {1} is the version, {2} the licence line and {3}
// the window key list from windowKeysHelp(false).
void printHelp(const std::string& name) {
    fmt::print(
        "Usage: {0} [--terminal] [--integer-scale] [--fullscreen] [--stats]\n"
        "\n"
        "{0} plays the DOS-era VGA intro it carries on an emulated PC. It is a retrace\n"
        "bundle (made with `retrace bundle IMAGE -o NAME`) and needs no other files.\n"
        "\n"
        "The intro plays in a window where there is a display and SDL 2 is installed, in this\n"
        "terminal otherwise (24-bit colour). Esc ends the show, as do keypad minus and plus\n"
        "('-' and '+' in the terminal); the intro then runs its closing effect and leaves its\n"
        "end screen in the terminal. Closing the window or Ctrl+C stops it at once.\n"
        "\n"
        "Options:\n"
        "  --terminal       Play in the terminal even where a window could open\n"
        "  --integer-scale  Scale the window's 640x480 picture by whole numbers only\n"
        "  --fullscreen     Start in fullscreen (F11 or Alt+Enter switch)\n"
        "  --stats          At the end, print frame timing and CPU use of the window to standard error\n"
        "  -h, --help       Show this text\n"
        "  --version        Show the player's version\n"
        "\n"
        "Keys in the window that the show never sees:\n"
        "{3}"
        "\n"
        "Made with retrace {1}. {2}\n",
        name, retrace::kVersion, retrace::kLicenceLine, retrace::host::window::windowKeysHelp(false));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace retrace;
    // argc can be 0, in which case programName receives nullptr and uses its fallback.
    const std::string name = programName(argc > 0 ? argv[0] : nullptr);
    host::PlayRequest request;
    request.program = name;
    // The program name is also the window title.
    request.title = name;
    // Arguments are read in order. Help and version return at once, so nothing after them is
    // checked, and any unknown word stops with status 2 before the carried image is looked for.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            printHelp(name);
            return 0;
        } else if (arg == "--version") {
            fmt::print("{} (retrace-player {}, commit {})\n{}\n", name, kVersion, kGitCommit, kLicenceLine);
            return 0;
        } else if (arg == "--terminal") {
            request.terminal = true;
        } else if (arg == "--integer-scale") {
            request.integerScale = true;
        } else if (arg == "--fullscreen") {
            request.fullscreen = true;
        } else if (arg == "--stats") {
            request.stats = true;
        } else {
            // Words starting with '-' are reported as options and the rest as arguments, so "x"
            // gives "unknown argument 'x'".
            fmt::print(stderr, "{}: unknown {} '{}' ({} --help lists the options)\n", name,
                       arg.starts_with('-') ? "option" : "argument", arg, name);
            return kUsageError;
        }
    }
    try {
        const auto image = host::selfBundledImage();
        // A missing image is thrown as InputError so that the handler below reports it the same
        // way as other input errors.
        if (!image) {
            throw host::InputError("this player carries no intro: make a bundle with `retrace bundle IMAGE -o NAME`");
        }
        // The span's extent is fixed at kImageSize, so the carried image must be exactly that many
        // bytes. playIntro's result becomes the exit status.
        return host::playIntro(std::span<const std::uint8_t, player::content::kImageSize>(image->data(), image->size()),
                               request);
    } catch (const host::InputError& e) {
        // Flushing standard output first keeps what was already printed ahead of the error message
        // when both go to one terminal.
        std::fflush(stdout);
        fmt::print(stderr, "{}: {}\n", name, e.what());
        return 1;
    }
}
