// retrace bundle FILE -o NAME: an executable that plays one intro by itself.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/bundle.hpp"
#include "host/output_place.hpp"

namespace retrace::cli {

Command addBundleCommand(CLI::App& app) {
    struct Args {
        std::string file;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand(
        "bundle", "Write a copy of retrace that carries an intro and plays it when run with no arguments");
    cmd->add_option("FILE", args->file, "Content image (159,097 bytes), a bundle, or any file that carries an image")->required()->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "The executable to write")->required()->check(nonEmptyName());
    return {cmd, [args] {
                const std::filesystem::path input = args->file;
                host::refuseInputAsOutput(args->out, std::span(&input, 1));
                host::writeBundle(readImageFrom(args->file), args->out);
                return 0;
            }};
}

}  // namespace retrace::cli
