// retrace bundle FILE -o NAME: an executable that plays one intro by itself.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/bundle.hpp"
#include "host/output_place.hpp"
#include "host/image_input.hpp"

namespace retrace::cli {

Command addBundleCommand(CLI::App& app) {
    struct Args {
        std::string file;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand(
        "bundle", "Write a copy of retrace that carries an intro and plays it when run with no arguments");
    cmd->add_option("FILE", args->file, kImageInputHelp)->required()->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "The executable to write")->required()->check(nonEmptyName());
    return {cmd, [args] {
                const auto found = host::resolveImage(args->file);
                const std::filesystem::path input = found.file;
                host::refuseInputAsOutput(args->out, std::span(&input, 1));
                host::writeBundle(found.bytes, args->out);
                return 0;
            }};
}

}  // namespace retrace::cli
