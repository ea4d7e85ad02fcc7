// retrace: plays, records and inspects DOS-era VGA intros on an emulated PC.
#include "cli/command_line.hpp"

int main(int argc, char** argv) {
    const auto commandLine = retrace::cli::makeCommandLine();
    return retrace::cli::runCommandLine(*commandLine, argc, argv);
}
