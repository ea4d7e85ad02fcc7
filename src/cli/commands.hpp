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
Command addScanCommand(CLI::App& app);
Command addNewCommand(CLI::App& app);
Command addWebCommand(CLI::App& app);
// Adds the play options to the app itself; the action plays the intro this executable
// carries (a bundle) or the built-in one.
Action addDefaultPlay(CLI::App& app);

// What an image input may be, for every command's --help.
inline constexpr const char* kImageInputHelp =
    "Content image (159,097 bytes), any file that carries one (a DOS program, a bundle), an archive holding one "
    "(ZIP, LHA, 7-Zip, RAR, tar...), ARCHIVE:PATH/INSIDE naming the member, or an intro's source folder (packed in "
    "memory, as pack would)";
// Prints what a bundle carries; throws InputError when the file is not one.
int bundleInfo(const std::string& file);

}  // namespace retrace::cli
