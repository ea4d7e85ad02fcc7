// The retrace command line: every subcommand on one CLI11 app. The program parses and runs
// with it; the build walks the same app to write the man page and the shell completions, so
// they list exactly what --help lists.
#pragma once

#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.hpp"

namespace retrace::cli {

struct CommandLine {
    CLI::App app;
    std::vector<Command> commands;
    Action playDefault;  // no command: FILE, or the intro this executable carries
};

std::unique_ptr<CommandLine> makeCommandLine();
// Parses, runs the chosen command and returns the exit code; bad input gets one line on
// standard error and a non-zero code.
int runCommandLine(CommandLine& commandLine, int argc, char** argv);

}  // namespace retrace::cli
