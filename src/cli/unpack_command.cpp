// retrace unpack: an intro's editable sources.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"

namespace retrace::cli {
namespace {

struct UnpackArgs {
    std::string file;
    std::string folder;
    bool force = false;
    host::authoring::PackOptions sources;
};

// Sources are often written by hand: a folder that holds anything is not written over unasked.
void refuseFilledFolder(const std::string& folder) {
    // The error_code overloads keep a missing or unreadable folder from throwing here.
    std::error_code ec;
    // A path that is missing or is not a folder passes; what happens to it is left to unpackImage.
    if (!std::filesystem::is_directory(folder, ec)) return;
    auto it = std::filesystem::directory_iterator(folder, ec);
    // A folder that cannot be listed passes too, as does an empty one.
    if (ec || it == std::filesystem::directory_iterator()) return;
    // The message names the first entry found, so the user sees what is in the way.
    throw host::InputError(fmt::format("{}: the folder is not empty (it holds {}): unpack writes its sources into a new "
                                       "or empty folder; give --force to replace the files of the same names",
                                       folder, it->path().filename().string()));
}

int unpack(const UnpackArgs& args) {
    // The image is resolved before the folder is checked, so an unreadable input is reported first
    // and nothing is written.
    const auto loaded = host::resolveImage(args.file, {}, args.sources);
    if (!args.force) refuseFilledFolder(args.folder);
    // A span of fixed extent needs exactly kImageSize bytes, so loaded.bytes must hold that many.
    host::authoring::unpackImage(
        std::span<const std::uint8_t, player::content::kImageSize>(loaded.bytes.data(), loaded.bytes.size()), args.folder);
    return 0;
}

}  // namespace

Command addUnpackCommand(CLI::App& app) {
    auto args = std::make_shared<UnpackArgs>();
    auto* cmd = app.add_subcommand(
        "unpack", "Write an intro's sources to a folder: intro.toml, palette.gpl, picture.png, font.png, script.txt, endscreen.txt");
    cmd->add_option("FILE", args->file, kImageInputHelp)->required()->check(nonEmptyName());
    cmd->add_option("FOLDER", args->folder, "Folder to write: new or empty, made if missing")
        ->required()
        ->check(nonEmptyName());
    cmd->add_flag("--force", args->force,
                  "Write over a folder that holds sources, replacing them whole (a folder that holds other files is "
                  "never replaced)");
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return unpack(*args); }};
}

}  // namespace retrace::cli
