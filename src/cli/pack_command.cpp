// retrace pack: a content image from an intro's sources.
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/atomic_file.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/output_place.hpp"

namespace retrace::cli {
namespace {

struct PackArgs {
    std::string folder;
    std::string out;
};

int pack(const PackArgs& args) {
    const auto packed = host::authoring::packSourcesWithPlaces(args.folder);
    const auto& image = packed.image;
    host::refuseInputAsOutput(args.out, packed.inputs);
    host::AtomicFile file(args.out);
    file.write(image);
    file.commit();
    // The image is written as asked; broken limits are reported so that they can be mended.
    const auto findings = host::authoring::checkImage(
        std::span<const std::uint8_t, player::content::kImageSize>(image.data(), image.size()));
    for (const auto& finding : findings) {
        const auto line = host::authoring::formatFinding(finding, packed.scriptFile, packed.scriptPlaces);
        fmt::print(stderr, "retrace: warning: {}{}\n", finding.scriptByte ? "" : args.out + ": ", line);
    }
    return 0;
}

}  // namespace

Command addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    auto* cmd = app.add_subcommand("pack", "Make a content image from an intro's sources (a folder with intro.toml)");
    cmd->add_option("FOLDER", args->folder, "Source folder, or its manifest file")->required()->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "Content image to write")->required()->check(nonEmptyName());
    return {cmd, [args] { return pack(*args); }};
}

}  // namespace retrace::cli
