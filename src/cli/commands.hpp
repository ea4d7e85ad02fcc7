// The subcommands of the retrace command line. Each adds itself to the app and returns the
// action to run when it was chosen.
#pragma once

#include <functional>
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

}  // namespace retrace::cli
