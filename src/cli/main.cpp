// retrace: plays, records and inspects DOS-era VGA intros on an emulated PC.
#include "cli/command_line.hpp"
#include "cli/process_io.hpp"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor must not become an output file.
    retrace::cli::openStandardDescriptors();
    const auto commandLine = retrace::cli::makeCommandLine();
    return retrace::cli::runCommandLine(*commandLine, argc, argv);
}
