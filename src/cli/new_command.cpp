// retrace new: a small working intro to start from.
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/authoring/starter.hpp"

namespace retrace::cli {

// Adds the new subcommand, whose action writes a starter intro into FOLDER with the starter font
// file and then prints how to play it.
Command addNewCommand(CLI::App& app) {
    // The string is shared so it outlives this call inside the returned action, and CLI11 fills it
    // during parse.
    auto folder = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("new", "Write a small working intro to start from: intro.toml (every setting "
                                          "explained), palette.gpl, picture.png, font.png, script.txt, endscreen.txt");
    cmd->add_option("FOLDER", *folder, "Folder to write: new or empty")->required()->check(nonEmptyName());
    return {cmd, [folder] {
                host::authoring::writeStarter(*folder, host::authoring::starterFontFile());
                fmt::print("{}: a starter intro; play it with `retrace play {}`\n", *folder, *folder);
                return 0;
            }};
}

}  // namespace retrace::cli
