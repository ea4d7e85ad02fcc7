#include "cli/command_line.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "cli/version.hpp"
#include "host/errors.hpp"

namespace retrace::cli {

std::unique_ptr<CommandLine> makeCommandLine() {
    auto commandLine = std::make_unique<CommandLine>();
    CLI::App& app = commandLine->app;
    app.description("retrace: plays DOS-era VGA intros (content images) on an emulated PC, pixel- and frame-exact");
    app.name("retrace");
    app.set_version_flag("--version", fmt::format("retrace {} (commit {})", kVersion, kGitCommit),
                         "Print the version and the commit it was built from, and exit");
    app.require_subcommand(0, 1);

    commandLine->playDefault = addDefaultPlay(app);
    commandLine->commands = {
        addRecordCommand(app),
        addInfoCommand(app),
        addCheckCommand(app),
        addUnpackCommand(app),
        addPackCommand(app),
        addExtractCommand(app),
        addShotCommand(app),
        addPlayCommand(app),
        addBundleCommand(app),
        addWebCommand(app),
    };
    return commandLine;
}

int runCommandLine(CommandLine& commandLine, int argc, char** argv) {
    CLI::App& app = commandLine.app;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        // `retrace FILE` with a command after it: the command is meant, or FILE is.
        const auto* file = app.get_option_no_throw("FILE");
        if (file != nullptr && file->count() > 0 && !app.get_subcommands().empty()) {
            const auto& name = app.get_subcommands().front()->get_name();
            throw host::InputError(fmt::format("{}: a file to play and the command '{}' cannot go together (to play a "
                                               "file named {}: retrace play {})",
                                               file->as<std::string>(), name, name, name));
        }
        for (const auto& command : commandLine.commands) {
            if (*command.app) return command.run();
        }
        return commandLine.playDefault();
    } catch (const host::InputError& e) {
        std::fflush(stdout);
        fmt::print(stderr, "retrace: {}\n", e.what());
        return 1;
    }
}

}  // namespace retrace::cli
