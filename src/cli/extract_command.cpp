// retrace extract: the content image carried inside a larger file.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "host/input/image_input.hpp"
#include "host/output/atomic_file.hpp"
#include "host/output/output_place.hpp"

namespace retrace::cli {
namespace {

// Writes out the content image found inside FILE. resolveImage locates it, whether in an archive
// member, a carrier file or a source folder packed in memory. The output path is then checked
// against that input, and the bytes go to the output through an AtomicFile that is committed only
// after the write. The parsed options live in a shared ExtractArgs that the returned action reads
// when it runs.
struct ExtractArgs {
    std::string file;
    std::string out;
    host::authoring::PackOptions sources;
};

int extract(const ExtractArgs& args) {
    const auto found = host::resolveImage(args.file, {}, args.sources);
    const std::filesystem::path input = found.file;
    // The found file is the only input the output path is checked against.
    host::refuseInputAsOutput(args.out, std::span(&input, 1));
    host::AtomicFile file(args.out);
    file.write(found.bytes);
    file.commit();
    fmt::print("{}: content image at offset {} of {} bytes written to {}\n", found.where(), found.offset,
               found.carrierSize, args.out);
    return 0;
}

}  // namespace

Command addExtractCommand(CLI::App& app) {
    auto args = std::make_shared<ExtractArgs>();
    auto* cmd = app.add_subcommand(
        "extract", "Find the content image inside a larger file (such as a DOS program) and write it out");
    cmd->add_option("FILE", args->file, kImageInputHelp)->required()->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "Content image to write")->type_name(kPathType)->required()->check(nonEmptyName());
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return extract(*args); }};
}

}  // namespace retrace::cli
