// retrace: plays, records and inspects DOS-era VGA intros on an emulated PC.
#include <cstdio>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/errors.hpp"

// Builds the CLI11 app with the default play options and each listed subcommand, then parses argv.
// It runs the first chosen subcommand's action, or plays by default when none was chosen. Parse
// errors leave through app.exit, which prints them and returns CLI11's code. An InputError from an
// action becomes one line on standard error and status 1, after standard output is flushed so that
// it comes first.
int main(int argc, char** argv) {
    using namespace retrace;
    CLI::App app{"retrace: plays DOS-era VGA intros (content images) on an emulated PC, pixel- and frame-exact"};
    app.set_version_flag("--version", "retrace 0.1");
    // Zero or one subcommand; zero means the default play.
    app.require_subcommand(0, 1);

    const cli::Action playDefault = cli::addDefaultPlay(app);
    const std::vector<cli::Command> commands = {
        cli::addRecordCommand(app),
        cli::addInfoCommand(app),
        cli::addCheckCommand(app),
        cli::addUnpackCommand(app),
        cli::addPackCommand(app),
        cli::addExtractCommand(app),
        cli::addShotCommand(app),
        cli::addPlayCommand(app),
        cli::addBundleCommand(app),
        cli::addNewCommand(app),
        cli::addWebCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        for (const auto& command : commands) {
            if (*command.app) return command.run();
        }
        return playDefault();
    } catch (const host::InputError& e) {
        std::fflush(stdout);
        fmt::print(stderr, "retrace: {}\n", e.what());
        return 1;
    }
}
