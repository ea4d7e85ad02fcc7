// retrace info: what a content image holds, at a glance.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "cli/json_lines.hpp"
#include "host/authoring/facts.hpp"
#include "host/authoring/info.hpp"
#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "host/input/image_input.hpp"

namespace retrace::cli {
namespace {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

// Prints what a content image holds, as text or as one JSON line. For text, a regular file is
// first tried as a bundle, whose player, image and trailer sizes come before the image
// description. Otherwise resolveImage finds the image, and its place is printed before
// describeImage's text or merged with imageDetails into the JSON object that printJsonLine writes.
// The one-argument bundleInfo reuses the bundle path for other commands and throws InputError when
// the file is not a bundle.
struct InfoArgs {
    std::string file;
    std::string colour = "auto";
    bool json = false;
    host::authoring::PackOptions sources;
};

nlohmann::ordered_json placeJson(const host::FoundImage& found) {
    // "member" is null rather than an empty string when found.member is empty, so a script can
    // test for its absence.
    return {{"input", found.where()},
            {"file", found.file},
            {"member", found.member.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(found.member)},
            {"offset", found.offset},
            {"carrierSize", found.carrierSize}};
}

host::authoring::InfoOptions infoOptions(const std::string& colour) {
    host::authoring::InfoOptions options;
    // Colour is used only for always, or for auto when standard output is a terminal; never, and
    // any other value, gives plain text.
    options.ansiColours = colour == "always" || (colour == "auto" && ::isatty(STDOUT_FILENO) != 0);
    return options;
}

// A bundle names its parts before the image: the player, the image and the trailer.
bool bundleInfo(const std::string& file, const std::vector<std::uint8_t>& bytes, const std::string& colour) {
    const auto image = host::bundledImage(bytes);
    // With no bundle trailer the caller falls back to reading the file as any other input.
    if (!image) return false;
    const auto player = host::withoutBundle(bytes);
    fmt::print("{}: bundle of {} bytes: a player of {} bytes, a content image of {} bytes, a {}-byte trailer\n", file,
               bytes.size(), player.size(), image->size(), host::kBundleTrailerSize);
    fmt::print("Run it to play the intro below (Esc ends the show); {} --help for its options.\n", file);
    std::fputs(host::authoring::describeImage(ImageSpan(image->data(), image->size()), infoOptions(colour)).c_str(), stdout);
    return true;
}

int info(const InfoArgs& args) {
    std::error_code ec;
    // The error code keeps is_regular_file from throwing, so a folder or an ARCHIVE:PATH name
    // skips the bundle view and goes straight to resolveImage.
    if (!args.json && std::filesystem::is_regular_file(args.file, ec) &&
        bundleInfo(args.file, host::readFile(args.file), args.colour)) {
        return 0;
    }
    const auto loaded = host::resolveImage(args.file, {}, args.sources);
    const auto image = host::authoring::ImageSpan(loaded.bytes.data(), loaded.bytes.size());
    if (args.json) {
        auto object = placeJson(loaded);
        object.update(host::authoring::imageDetails(image));
        printJsonLine(object);
        return 0;
    }
    // A carrier larger than the image, such as a DOS program, adds the offset and the carrier's
    // size; a bare image gives only its place.
    if (loaded.carrierSize != loaded.bytes.size()) {
        fmt::print("{}: content image at offset {} of a {}-byte file\n", loaded.where(), loaded.offset, loaded.carrierSize);
    } else {
        fmt::print("{}: content image\n", loaded.where());
    }
    std::fputs(host::authoring::describeImage(image, infoOptions(args.colour)).c_str(), stdout);
    return 0;
}

}  // namespace

void printJsonLine(const nlohmann::ordered_json& object) {
    // A file name that is not UTF-8 shows with U+FFFD in "file"; "fileHex" then gives its bytes,
    // so that a script can still name the file on disk.
    const nlohmann::ordered_json* shown = &object;
    nlohmann::ordered_json withBytes;
    if (const auto it = object.find("file"); it != object.end() && it->is_string()) {
        // dump throws type_error on invalid UTF-8 under its default strict handling, and that
        // throw is the test for a name whose bytes must be shown.
        try {
            (void)it->dump();
        } catch (const nlohmann::ordered_json::type_error&) {
            std::string hex;
            for (const unsigned char c : it->get<std::string>()) hex += fmt::format("{:02x}", c);
            // The caller's object is const, so the extra field goes on a copy.
            withBytes = object;
            withBytes["fileHex"] = hex;
            shown = &withBytes;
        }
    }
    // An indent of -1 keeps everything on one line, and the replace handler turns any other
    // invalid UTF-8 into U+FFFD instead of throwing.
    const auto line = shown->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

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
    cmd->add_option("FILE", args->file, kImageInputHelp)->required()->check(nonEmptyName());
    cmd->add_option("--colour", args->colour, "Show the end screen in colour: auto (on a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    cmd->add_flag("--json", args->json, "One JSON object on one line instead (fields: docs/json.md)");
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return info(*args); }};
}

}  // namespace retrace::cli
