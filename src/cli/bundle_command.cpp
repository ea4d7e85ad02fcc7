// retrace bundle FILE -o NAME: an executable that plays one intro by itself.
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "host/bundle.hpp"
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
    cmd->add_option("FILE", args->file, kImageInputHelp)->required();
    cmd->add_option("-o,--output", args->out, "The executable to write")->required();
    return {cmd, [args] {
                host::writeBundle(host::resolveImage(args->file).bytes, args->out);
                return 0;
            }};
}

}  // namespace retrace::cli
