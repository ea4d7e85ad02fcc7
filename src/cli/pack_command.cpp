// retrace pack: a content image from an intro's sources.
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/output/atomic_file.hpp"
#include "host/output/output_place.hpp"

namespace retrace::cli {
namespace {

// Packs an intro's source folder into a content image and writes it through an AtomicFile. The
// output path is checked against every input the packer read, before anything is printed. Warnings
// go to standard error next. Broken limits stop the write with status 1 unless keepBrokenLimits is
// set; in that case each limit is printed as a warning and the image is written anyway.
struct PackArgs {
    std::string folder;
    std::string out;
    host::authoring::PackOptions options;
};

int pack(const PackArgs& args) {
    const auto packed = host::authoring::packSourcesWithPlaces(args.folder, args.options);
    host::refuseInputAsOutput(args.out, packed.inputs);
    for (const auto& line : packed.warnings) fmt::print(stderr, "retrace: warning: {}\n", line);
    if (!packed.brokenLimits.empty() && !packed.keepBrokenLimits) {
        // Nothing is written: an image that breaks a limit does not show as its sources say.
        for (const auto& line : packed.brokenLimits) fmt::print(stderr, "retrace: {}\n", line);
        // Two broken limits read "2 limits broken", and one reads "1 limit broken".
        fmt::print(stderr, "retrace: {}: not packed: {} limit{} broken\n", args.folder, packed.brokenLimits.size(),
                   packed.brokenLimits.size() == 1 ? "" : "s");
        return 1;
    }
    for (const auto& line : packed.brokenLimits) fmt::print(stderr, "retrace: warning: kept as asked: {}\n", line);
    host::AtomicFile file(args.out);
    // The image is written whole or not at all, because commit comes last and an earlier throw
    // skips it.
    file.write(packed.image);
    file.commit();
    return 0;
}

}  // namespace

Command addPackCommand(CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    auto* cmd = app.add_subcommand("pack", "Make a content image from an intro's sources (a folder with intro.toml)");
    cmd->add_option("FOLDER", args->folder, "Source folder, or its manifest file")->required()->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "Content image to write")->type_name(kPathType)->required()->check(nonEmptyName());
    addSourceOptions(*cmd, args->options);
    return {cmd, [args] { return pack(*args); }};
}

}  // namespace retrace::cli
