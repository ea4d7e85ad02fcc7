// retrace info: what a content image holds, at a glance.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/authoring/info.hpp"
#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"

namespace retrace::cli {
namespace {

struct InfoArgs {
    std::string file;
    std::string colour = "auto";
};

int info(const InfoArgs& args) {
    host::authoring::LoadedImage loaded;
    if (auto packed = host::authoring::packIfSources(args.file)) {
        loaded.bytes = std::move(*packed);
        loaded.fileSize = loaded.bytes.size();
    } else {
        loaded = host::authoring::loadImage(args.file);
    }
    host::authoring::InfoOptions options;
    options.ansiColours = args.colour == "always" || (args.colour == "auto" && ::isatty(STDOUT_FILENO) != 0);
    if (loaded.fileSize != loaded.bytes.size()) {
        fmt::print("{}: content image at offset {} of a {}-byte file\n", args.file, loaded.offset, loaded.fileSize);
    } else {
        fmt::print("{}: content image{}\n", args.file, std::filesystem::is_directory(args.file) ? ", packed from its sources" : "");
    }
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(loaded.bytes.data(), loaded.bytes.size());
    std::fputs(host::authoring::describeImage(image, options).c_str(), stdout);
    return 0;
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
    auto args = std::make_shared<InfoArgs>();
    auto* cmd = app.add_subcommand("info", "Show what an intro holds: effects, glyphs, band, script, end screen");
    cmd->add_option("FILE", args->file, "Content image, a file that carries one (such as a DOS program), or a source folder")->required();
    cmd->add_option("--colour", args->colour, "Show the end screen in colour: auto (on a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    return {cmd, [args] { return info(*args); }};
}

}  // namespace retrace::cli
