// retrace: plays, records and inspects DOS-era VGA intros on an emulated PC.
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/process_io.hpp"
#include "host/errors.hpp"

int main(int argc, char** argv) {
    using namespace retrace;
    cli::openStandardDescriptors();
    CLI::App app{"retrace: plays DOS-era VGA intros (content images) on an emulated PC, pixel- and frame-exact"};
    app.set_version_flag("--version", "retrace 0.1");
    app.require_subcommand(0, 1);
    app.footer(
        "Exit status: 0 done; 1 failed, with one line on standard error saying what, where and why (check: a limit "
        "is broken); 2 the command line is wrong.");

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
        cli::addWebCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli::finishOutput(app.exit(e));  // --help, --version
        return cli::reportFailure(fmt::format("{} (retrace --help tells more)", e.what()), cli::kExitUsage);
    }
    try {
        for (const auto& command : commands) {
            if (*command.app) return cli::finishOutput(command.run());
        }
        return cli::finishOutput(playDefault());
    } catch (const host::InputError& e) {
        return cli::finishOutput(cli::reportFailure(e.what(), cli::kExitFailed));
    } catch (const std::filesystem::filesystem_error& e) {
        return cli::finishOutput(
            cli::reportFailure(fmt::format("{}: {}", e.path1().string(), e.code().message()), cli::kExitFailed));
    } catch (const std::system_error& e) {
        // fmt's printing throws "cannot write to file" when standard output cannot be written.
        const bool output = std::string_view(e.what()).starts_with("cannot write to file");
        return cli::finishOutput(cli::reportFailure(
            output ? fmt::format("standard output: write failed: {}", e.code().message()) : e.what(), cli::kExitFailed));
    } catch (const std::exception& e) {
        return cli::finishOutput(cli::reportFailure(e.what(), cli::kExitFailed));
    }
}
