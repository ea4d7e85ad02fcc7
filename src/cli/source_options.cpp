/*
 * Adds the two source-folder flags to a command under one help group, writing them into the
 * PackOptions that the command hands on when it reads an image.
 */
#include "cli/source_options.hpp"

namespace retrace::cli {

void addSourceOptions(CLI::App& cmd, host::authoring::PackOptions& options) {
    cmd.add_flag("--quantize", options.quantize,
                 "Colours the palette file lacks take its nearest colour; without a palette file, an "
                 "RGB picture's colours are numbered in order of first appearance")
        ->group("Source folders");
    cmd.add_flag("--keep-broken-limits", options.keepBrokenLimits,
                 "Take sources that break limits the player relies on, as they are (as the "
                 "manifest's keep-broken-limits = true does)")
        ->group("Source folders");
}

}  // namespace retrace::cli
