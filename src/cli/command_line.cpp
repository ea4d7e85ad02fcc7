/*
 * Builds retrace's command line from CLI11 and runs it, turning every failure into a message and
 * an exit status. makeCommandLine registers the subcommands and a default play used when none is
 * named. runCommandLine parses the arguments first, then runs the first subcommand that was given,
 * and otherwise the default play. Each exception type maps to its own message and status, and
 * every path returns through finishOutput.
 */
#include "cli/command_line.hpp"

#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "cli/process_io.hpp"
#include "host/common/errors.hpp"
#include "version.hpp"

namespace retrace::cli {

std::unique_ptr<CommandLine> makeCommandLine() {
    auto commandLine = std::make_unique<CommandLine>();
    CLI::App& app = commandLine->app;
    app.description("retrace: plays DOS-era VGA intros (content images) on an emulated PC, pixel- and frame-exact");
    app.name("retrace");
    app.set_version_flag("--version", fmt::format("retrace {} (commit {})\n{}", kVersion, kGitCommit, kLicenceLine),
                         "Print the version, the commit it was built from and the licence, and exit");
    // At most one subcommand is allowed; with none, playDefault runs.
    app.require_subcommand(0, 1);
    app.footer(fmt::format("Exit status: {}", kExitStatusText));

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
        addScanCommand(app),
        addNewCommand(app),
        addWebCommand(app),
    };
    return commandLine;
}

int runCommandLine(CommandLine& commandLine, int argc, char** argv) {
    CLI::App& app = commandLine.app;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 signals --help and --version as a ParseError with exit code 0; app.exit prints the
        // text.
        if (e.get_exit_code() == 0) return finishOutput(app.exit(e));  // --help, --version
        return reportFailure(fmt::format("{} (retrace --help tells more)", e.what()), kExitUsage);
    }
    try {
        // `retrace FILE` with a command after it: the command is meant, or FILE is.
        const auto* file = app.get_option_no_throw("FILE");
        // FILE belongs to the default play, so a subcommand given after it is ambiguous and is
        // refused before anything runs.
        if (file != nullptr && file->count() > 0 && !app.get_subcommands().empty()) {
            const auto& name = app.get_subcommands().front()->get_name();
            throw host::InputError(fmt::format("{}: a file to play and the command '{}' cannot go together (to play a "
                                               "file named {}: retrace play {})",
                                               file->as<std::string>(), name, name, name));
        }
        for (const auto& command : commandLine.commands) {
            // A CLI11 subcommand converts to true only when it was parsed, so at most one of these
            // runs.
            if (*command.app) return finishOutput(command.run());
        }
        return finishOutput(commandLine.playDefault());
    } catch (const CLI::ParseError& e) {
        // A command's own check of how its options go together.
        return finishOutput(reportFailure(fmt::format("{} (retrace --help tells more)", e.what()), kExitUsage));
    } catch (const host::InputError& e) {
        return finishOutput(reportFailure(e.what(), kExitFailed));
    } catch (const std::filesystem::filesystem_error& e) {
        // filesystem_error is caught before its base, system_error, so it reports the path
        // together with the system message.
        return finishOutput(reportFailure(fmt::format("{}: {}", e.path1().string(), e.code().message()), kExitFailed));
    } catch (const std::system_error& e) {
        // fmt's printing throws "cannot write to file" when standard output cannot be written.
        const bool output = std::string_view(e.what()).starts_with("cannot write to file");
        return finishOutput(reportFailure(
            output ? fmt::format("standard output: write failed: {}", e.code().message()) : e.what(), kExitFailed));
    } catch (const std::exception& e) {
        return finishOutput(reportFailure(e.what(), kExitFailed));
    }
}

}  // namespace retrace::cli
