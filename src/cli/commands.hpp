// The subcommands of the retrace command line. Each adds itself to the app and returns the
// action to run when it was chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace retrace::cli {

using Action = std::function<int()>;

struct Command {
    CLI::App* app = nullptr;
    Action run;
};

Command addRecordCommand(CLI::App& app);
Command addInfoCommand(CLI::App& app);
Command addCheckCommand(CLI::App& app);
Command addUnpackCommand(CLI::App& app);
Command addPackCommand(CLI::App& app);
Command addExtractCommand(CLI::App& app);
Command addShotCommand(CLI::App& app);
Command addPlayCommand(CLI::App& app);
Command addBundleCommand(CLI::App& app);
Command addNewCommand(CLI::App& app);
Command addWebCommand(CLI::App& app);
// Adds the play options to the app itself; the action plays the intro this executable
// carries (a bundle) or the built-in one.
Action addDefaultPlay(CLI::App& app);
// The content image a file holds: the file itself, or the image a bundle carries.
std::vector<std::uint8_t> readImageFrom(const std::string& file);

}  // namespace retrace::cli
