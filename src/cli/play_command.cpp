// retrace play FILE, and retrace with no command: plays an intro in a window, or in the
// terminal where there is no display, then shows the end screen on the terminal.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "cli/process_io.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/live_sources.hpp"
#include "host/builtin/builtin_intro.hpp"
#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"
#include "host/output/atomic_file.hpp"
#include "host/play/play.hpp"
#include "host/record/formats.hpp"
#include "host/record/recording.hpp"
#include "host/session/key_script.hpp"
#include "host/window/window_keys.hpp"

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
    bool watch = false;    // a source folder, packed again on every save
    bool dialog = false;   // failures shown in a dialog too (started from a desktop)
    std::string from;      // where to start showing: a frame, or script.txt:LINE
    host::authoring::PackOptions sources;
};

void addPlayOptions(CLI::App& app, PlayArgs& args) {
    app.add_flag("--terminal", args.terminal, "Play in the terminal even where a window could open");
    addSourceOptions(app, args.sources);
    app.add_flag("--integer-scale", args.integerScale, "Scale the window's 640x480 picture by whole numbers only");
    app.add_flag("--fullscreen", args.fullscreen, "Start in fullscreen (F11 or Alt+Enter switch)");
    app.add_flag("--stats", args.stats, "At the end, print frame timing and CPU use of the window to standard error");
    app.add_option("--save-keys", args.saveKeys,
                   "At the end, write the keys the show was given, with their frames, to this file in the --keys "
                   "notation (record --keys-file FILE replays the session frame for frame)")
        ->type_name(kPathType);
    app.add_option("--shots", args.shots,
                   "Folder for the window's screenshots (F12 or Ctrl+F5: the frame on screen as retrace shot "
                   "writes it, NAME-FRAME.png; default: the current folder)")
        ->type_name(kPathType);
    app.add_option("--record", args.record,
                   "When the show ends, record it from its keys to this output as record -o does (its format "
                   "from the name), headless, with 2 s of the end screen")
        ->type_name(kPathType);
    app.add_option("--from", args.from,
                   "Start showing at this frame (a number) or, for a source folder, at a line of its script "
                   "(script.txt:LINE): the show runs there unpaced first, at every start (F4, a save with --watch)")
        ->check(nonEmptyName());
    app.add_flag("--dialog", args.dialog,
                 "Also show a failure in a dialog box when standard error is no terminal (for launchers such as the "
                 "desktop entry)");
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

// Where --from starts the show: a frame, or a line of the script (checked against the image's
// script map: a line the show never reads is refused).
std::optional<host::SeekTarget> seekTarget(const PlayArgs& args, ImageSpan image, const host::ScriptMap* script) {
    if (args.from.empty()) return std::nullopt;
    host::SeekTarget seek;
    const auto colon = args.from.rfind(':');
    const std::string number = colon == std::string::npos ? args.from : args.from.substr(colon + 1);
    const bool digits = !number.empty() && number.size() <= 9 && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw CLI::ValidationError("--from", fmt::format("{}: give a frame (a number) or script.txt:LINE", args.from));
    }
    if (colon == std::string::npos) {
        seek.frame = std::stoull(number);
        if (*seek.frame >= host::kSeekLimit) {
            throw CLI::ValidationError("--from", fmt::format("{}: at most frame {} (an hour)", args.from, host::kSeekLimit - 1));
        }
        return seek;
    }
    if (script == nullptr) throw host::InputError(fmt::format("--from {}: a line of the script needs a source folder", args.from));
    seek.scriptLine = std::stoi(number);
    const auto byte = script->firstByteFrom(*seek.scriptLine);
    const auto pass = host::authoring::walkScript(ImageSpan(image).subspan(player::content::field::kScrollScript,
                                                                           player::content::kScriptSize));
    if (!byte || (pass.restartFound && *byte > pass.restartAt)) {
        throw host::InputError(fmt::format("--from {}: the show never reads line {} of {}{}", args.from, *seek.scriptLine,
                                           script->file, byte ? ": it comes after the first {restart}" : ""));
    }
    return seek;
}

// With a live reload, the show starts again in its window or terminal on every new image.
int play(ImageSpan image, const std::string& title, const std::string& name, const PlayArgs& args,
         const host::LiveReload* reload = nullptr, const host::ShowSources* sources = nullptr) {
    std::error_code ec;
    if (!args.shots.empty() && !std::filesystem::is_directory(args.shots, ec)) {
        throw host::InputError(fmt::format("{}: not a folder (--shots)", args.shots));
    }
    if (args.record == "-") throw host::InputError("play: --record needs a file or folder, not standard output");
    // Refused before the show rather than after it.
    if (!args.record.empty() && host::record::formatFor(args.record) == nullptr) {
        throw CLI::ValidationError("--record", host::record::unknownFormatMessage(args.record));
    }
    host::KeyLog keyLog;
    bool ended = false;

    host::PlayRequest request;
    request.title = title;
    request.terminal = args.terminal;
    request.integerScale = args.integerScale;
    request.fullscreen = args.fullscreen;
    request.stats = args.stats;
    request.keyLog = args.saveKeys.empty() && args.record.empty() ? nullptr : &keyLog;
    request.shotName = name;
    if (!args.shots.empty()) request.shotsDir = args.shots;
    request.writeShot = [](const std::filesystem::path& path, const std::uint8_t* rgb) {
        host::record::writeShot(path, rgb, {});
    };
    request.sessionEnded = [&](bool showEnded) {
        ended = showEnded;
        if (!args.saveKeys.empty()) saveKeys(args.saveKeys, keyLog);
    };
    request.reload = reload;
    request.sources = sources;
    const int exitCode = host::playIntro(image, request);
    if (!args.record.empty()) {
        if (!ended) throw host::InputError("play: the show did not end: nothing recorded");
        // The keys are those of the last run, which played the newest image.
        const std::vector<std::uint8_t> last = reload != nullptr ? reload->image() : std::vector<std::uint8_t>(image.begin(), image.end());
        recordSession(ImageSpan(last.data(), last.size()), args.record, keyLog);
    }
    return exitCode;
}

int playFile(const std::string& file, const PlayArgs& args) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        // A source folder: the show can say its script's place in the sources' terms.
        const auto packed = host::authoring::packForShow(file, args.sources);
        const ImageSpan image(packed.image.data(), packed.image.size());
        const auto script = host::authoring::scriptMapOf(packed);
        host::ShowSources sources{[script] { return script; }, seekTarget(args, image, script.get())};
        const auto name = std::filesystem::path(file).lexically_normal().filename().string();
        const std::string shown = name.empty() || name == "." ? std::filesystem::current_path().filename().string() : name;
        return play(image, fmt::format("retrace: {}", shown), host::outputStem(shown), args, nullptr, &sources);
    }
    const auto found = host::resolveImage(file, {}, args.sources);
    const auto title = fmt::format("retrace: {}", std::filesystem::path(found.where()).filename().string());
    const ImageSpan image(found.bytes.data(), found.bytes.size());
    const host::ShowSources sources{nullptr, seekTarget(args, image, nullptr)};
    return play(image, title, found.name, args, nullptr, &sources);
}

// play SRC --watch: the show starts again, in the same window or terminal, whenever a save
// packs; a save that does not keeps the last good intro running with the error over it.
int playWatching(const PlayArgs& args) {
    host::authoring::LiveSources live(args.file, args.sources);
    // live.image() changes only on the show's thread, in restart(); image() is called there too,
    // and once more after the show.
    const host::LiveReload reload{[&] { return live.poll(); }, [&] { return live.error(); }, [&] { return live.image(); }};
    const auto title = fmt::format("retrace: {}", std::filesystem::path(args.file).filename().string());
    const auto name = host::outputStem(std::filesystem::path(args.file).lexically_normal().filename().string());
    const std::vector<std::uint8_t> first = live.image();
    const ImageSpan image(first.data(), first.size());
    const host::ShowSources sources{[&live] { return live.scriptMap(); }, seekTarget(args, image, live.scriptMap().get())};
    return play(image, title, name, args, &reload, &sources);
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
    cmd->add_flag("--watch", args->watch,
                  "FILE is a source folder: pack it again on every save and start the show again in the same window "
                  "or terminal; a save that does not pack keeps the last good intro, with the error shown over it");
    cmd->footer("Keys in the window that the show never sees:\n" + host::window::windowKeysHelp());
    return {cmd, [args] {
                if (args->dialog) reportFailuresInDialog();
                return args->watch ? playWatching(*args) : playFile(args->file, *args);
            }};
}

Action addDefaultPlay(CLI::App& app) {
    auto args = std::make_shared<PlayArgs>();
    // `retrace FILE` is `retrace play FILE`. Command names are recognised first, so a file named
    // like a command still needs `play` (or a path such as ./record).
    const auto* file =
        app.add_option("FILE", args->file, std::string(kImageInputHelp) + ": plays it as play FILE does")->check(nonEmptyName());
    addPlayOptions(app, *args);
    return [args, file] {
        if (args->dialog) reportFailuresInDialog();
        if (file->count() > 0) return playFile(args->file, *args);
        if (const auto bundled = host::selfBundledImage()) {
            const ImageSpan image(bundled->data(), bundled->size());
            const host::ShowSources sources{nullptr, seekTarget(*args, image, nullptr)};
            return play(image, executableName(), executableName(), *args, nullptr, &sources);
        }
        const host::ShowSources sources{nullptr, seekTarget(*args, host::builtinIntro(), nullptr)};
        return play(host::builtinIntro(), "retrace", "retrace", *args, nullptr, &sources);
    };
}

}  // namespace retrace::cli
