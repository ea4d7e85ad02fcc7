// retrace bundle [FILE] -o NAME: an executable that plays one intro (the built-in one by default)
// by itself.
// retrace bundle --info NAME: what a bundle carries.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "host/builtin/builtin_intro.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"
#include "host/output/bundle_writer.hpp"
#include "host/output/output_place.hpp"

namespace retrace::cli {

// Args lives in a shared_ptr so the option bindings and the run lambda keep pointing at the same
// storage after this function returns.
Command addBundleCommand(CLI::App& app) {
    struct Args {
        std::string file;
        std::string out;
        bool info = false;
        host::authoring::PackOptions sources;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand(
        "bundle",
        "Write a stand-alone player that carries an intro and plays it when run (it needs only the C library)");
    cmd->add_option("FILE", args->file, std::string(kImageInputHelp) + "; default: the built-in intro")
        ->check(nonEmptyName());
    auto* out = cmd->add_option("-o,--output", args->out,
                                "The executable to write (named NAME.intro, desktops open it with retrace)")
                    ->type_name(kPathType)
                    ->check(nonEmptyName());
    // CLI11 rejects --info given together with -o.
    cmd->add_flag("--info", args->info, "Say what the bundle FILE carries instead of writing one")->excludes(out);
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] {
                if (args->info) {
                    // --info reads an existing bundle, so it has nothing to look at without FILE.
                    if (args->file.empty()) throw host::InputError("bundle: --info needs the bundle FILE to look into");
                    return bundleInfo(args->file);
                }
                if (args->out.empty()) throw host::InputError("bundle: name the executable to write with -o NAME");
                if (args->file.empty()) {
                    // With no FILE there is no input file that the output could overwrite, so no
                    // clash check is needed.
                    host::writeBundle(host::builtinIntro(), args->out);
                    return 0;
                }
                const auto found = host::resolveImage(args->file, {}, args->sources);
                const std::filesystem::path input = found.file;
                // The resolved input file is passed as a one-element span, so the bundle is never
                // written over the file it was read from.
                host::refuseInputAsOutput(args->out, std::span(&input, 1));
                host::writeBundle(found.bytes, args->out);
                return 0;
            }};
}

}  // namespace retrace::cli
