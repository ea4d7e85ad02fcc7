// retrace unpack: an intro's editable sources.
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"

namespace retrace::cli {
namespace {

struct UnpackArgs {
    std::string file;
    std::string folder;
};

int unpack(const UnpackArgs& args) {
    const auto loaded = host::authoring::loadImage(args.file);
    host::authoring::unpackImage(
        std::span<const std::uint8_t, player::content::kImageSize>(loaded.bytes.data(), loaded.bytes.size()), args.folder);
    return 0;
}

}  // namespace

Command addUnpackCommand(CLI::App& app) {
    auto args = std::make_shared<UnpackArgs>();
    auto* cmd = app.add_subcommand(
        "unpack", "Write an intro's sources to a folder: intro.toml, picture.png, font.png, script.txt, endscreen.txt");
    cmd->add_option("FILE", args->file, "Content image, or a file that carries one")->required()->check(nonEmptyName());
    cmd->add_option("FOLDER", args->folder, "Folder to write: made if missing, or replaced whole if it holds only the files unpack writes")
        ->required()
        ->check(nonEmptyName());
    return {cmd, [args] { return unpack(*args); }};
}

}  // namespace retrace::cli
