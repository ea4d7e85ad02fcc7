// retrace info: what a content image holds, at a glance.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/authoring/info.hpp"
#include "host/authoring/locate.hpp"
#include "host/bundle.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"

namespace retrace::cli {
namespace {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

struct InfoArgs {
    std::string file;
    std::string colour = "auto";
};

host::authoring::InfoOptions infoOptions(const std::string& colour) {
    host::authoring::InfoOptions options;
    options.ansiColours = colour == "always" || (colour == "auto" && ::isatty(STDOUT_FILENO) != 0);
    return options;
}

// A bundle names its parts before the image: the player, the image and the trailer.
bool bundleInfo(const std::string& file, const std::vector<std::uint8_t>& bytes, const std::string& colour) {
    const auto image = host::bundledImage(bytes);
    if (!image) return false;
    const auto player = host::withoutBundle(bytes);
    fmt::print("{}: bundle of {} bytes: a player of {} bytes, a content image of {} bytes, a {}-byte trailer\n", file,
               bytes.size(), player.size(), image->size(), host::kBundleTrailerSize);
    fmt::print("Run it to play the intro below (Esc ends the show); {} --help for its options.\n", file);
    std::fputs(host::authoring::describeImage(ImageSpan(image->data(), image->size()), infoOptions(colour)).c_str(), stdout);
    return true;
}

int info(const InfoArgs& args) {
    if (const auto bytes = host::readFile(args.file); bundleInfo(args.file, bytes, args.colour)) return 0;
    const auto loaded = host::authoring::loadImage(args.file);
    if (loaded.fileSize != loaded.bytes.size()) {
        fmt::print("{}: content image at offset {} of a {}-byte file\n", args.file, loaded.offset, loaded.fileSize);
    } else {
        fmt::print("{}: content image\n", args.file);
    }
    std::fputs(host::authoring::describeImage(ImageSpan(loaded.bytes.data(), loaded.bytes.size()), infoOptions(args.colour)).c_str(),
               stdout);
    return 0;
}

}  // namespace

int bundleInfo(const std::string& file) {
    if (!bundleInfo(file, host::readFile(file), "auto")) {
        throw host::InputError(fmt::format("{}: not a bundle (its last {} bytes are no bundle trailer)", file,
                                           host::kBundleTrailerSize));
    }
    return 0;
}

Command addInfoCommand(CLI::App& app) {
    auto args = std::make_shared<InfoArgs>();
    auto* cmd = app.add_subcommand("info", "Show what an intro holds: effects, glyphs, band, script, end screen");
    cmd->add_option("FILE", args->file, "Content image, a bundle, or a file that carries one (such as a DOS program)")
        ->required()
        ->check(nonEmptyName());
    cmd->add_option("--colour", args->colour, "Show the end screen in colour: auto (on a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    return {cmd, [args] { return info(*args); }};
}

}  // namespace retrace::cli
