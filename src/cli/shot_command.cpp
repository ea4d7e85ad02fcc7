// retrace shot: one frame of the recording that `record` would make, as a PNG whose pHYs
// chunk gives the pixel aspect (6:5 at the exact size, so viewers show 4:3).
#include <cstdint>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "cli/record_options.hpp"
#include "host/record/recording.hpp"

namespace retrace::cli {
namespace {

struct ShotArgs {
    ContentArgs content;
    SizeArgs size;
    std::uint64_t frame = 0;
    std::string out;
};

int shot(const ShotArgs& args) {
    const ImageBytes image = loadImage(args.content.image);
    host::record::ShotRequest request;
    request.content = contentOptions(args.content);
    request.output = outputOptions(args.size);
    request.frame = args.frame;
    request.out = args.out;
    host::record::shot(image.span(), request);
    return 0;
}

}  // namespace

Command addShotCommand(CLI::App& app) {
    auto args = std::make_shared<ShotArgs>();
    auto* cmd = app.add_subcommand(
        "shot", "One frame of the recording that record would make, as a PNG (with its pixel aspect in pHYs)");
    addContentOptions(*cmd, args->content);
    cmd->add_option("--frame", args->frame, "The frame, counted from 0")->required();
    cmd->add_option("-o,--output", args->out, "The PNG file")->required();
    addSizeOptions(*cmd, args->size);
    return {cmd, [args] { return shot(*args); }};
}

}  // namespace retrace::cli
