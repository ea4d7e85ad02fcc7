// retrace shot: one frame of the recording that `record` would make, as a PNG whose pHYs
// chunk gives the pixel aspect (6:5 at the exact size, so viewers show 4:3).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/batch.hpp"
#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/record_options.hpp"
#include "host/record/output_size.hpp"
#include "host/record/recording.hpp"

namespace retrace::cli {
namespace {

// frame is optional so that frame 0 can be told apart from no frame; a thumbnail of 0 means none
// was asked for.
struct ShotArgs {
    ContentArgs content;
    unsigned jobs = 1;
    SizeArgs size;
    std::optional<std::uint64_t> frame;
    int thumbnail = 0;  // the width of the picture's thumbnail; 0: a frame
    std::string out;
};

// Writes one image's shot to `out`; returns "(png, WxH): frame F".
std::string shotImage(ImageBytes::Span image, const std::string& inputFile, const ShotArgs& args, const std::string& out) {
    host::record::ShotRequest request;
    request.content = contentOptions(args.content);
    request.output = outputOptions(args.size);
    // frame is set here: shot() sends a command here only when thumbnail is 0, and it refuses a
    // command that has neither.
    request.frame = *args.frame;
    request.out = out;
    request.inputFile = inputFile;
    host::record::shot(image, request);
    // The reported size is worked out again from the png format and the same output options the
    // shot used.
    const auto size = host::record::chooseSize(host::record::formatNamed("png"), request.output);
    return fmt::format("(png, {}x{}): frame {}", size.width(), size.height(), *args.frame);
}

// The picture alone, as file managers show an intro; returns "(png, WxH): thumbnail".
std::string thumbnailImage(ImageBytes::Span image, const std::string& inputFile, const ShotArgs& args,
                           const std::string& out) {
    host::record::writeThumbnail(image, args.thumbnail, out, inputFile);
    // The height is three quarters of the width, in integer division: 320 gives 240 and 322 gives
    // 241.
    return fmt::format("(png, {}x{}): thumbnail", args.thumbnail, args.thumbnail * 3 / 4);
}

int shot(const ShotArgs& args) {
    // A shot needs one of the two; --thumbnail excludes --frame, so both can never be given
    // together.
    if (!args.frame && args.thumbnail == 0) {
        throw CLI::RequiredError("--frame N (or --thumbnail SIZE)");
    }
    // One chooser serves both the batch and the single input, so they produce the same kind of
    // picture.
    const auto one = [&args](ImageBytes::Span image, const std::string& inputFile, const std::string& out) {
        return args.thumbnail != 0 ? thumbnailImage(image, inputFile, args, out) : shotImage(image, inputFile, args, out);
    };
    if (isBatch(args.content.images, args.out)) {
        return runBatch(args.content.images, args.content.sources, args.out, args.jobs, [&one](const host::FoundImage& image, const std::string& out) {
            // A span of fixed extent needs exactly kImageSize bytes, so each found image must hold
            // that many.
            return one(ImageBytes::Span(image.bytes.data(), image.bytes.size()), image.file, out);
        });
    }
    const ImageBytes image = loadImage(args.content.images, args.content.sources);
    one(image.span(), image.file(), args.out);
    return 0;
}

}  // namespace

Command addShotCommand(CLI::App& app) {
    auto args = std::make_shared<ShotArgs>();
    auto* cmd = app.add_subcommand(
        "shot", "One frame of the recording that record would make, as a PNG (with its pixel aspect in pHYs)");
    addContentOptions(*cmd, args->content);
    // Frames are counted from 0, so the last allowed frame is kMaxFrames - 1, that is 6,055,429.
    auto* frame = cmd->add_option("--frame", args->frame, "The frame, counted from 0")->check(wholeNumber(0, kMaxFrames - 1));
    cmd->add_option("--thumbnail", args->thumbnail,
                    "Instead of a frame, the intro's picture SIZE pixels wide at 4:3, as file managers show it")
        ->type_name("SIZE")
        ->check(wholeNumber(host::record::kMinThumbnail, host::record::kMaxThumbnail))
        ->excludes(frame);
    cmd->add_option("-o,--output", args->out, "The PNG file; for several inputs a name with {name}, such as 'shots/{name}.png'")
        ->type_name(kPathType)
        ->required()
        ->check(nonEmptyName());
    addSizeOptions(*cmd, args->size);
    addJobsOption(*cmd, args->jobs);
    return {cmd, [args] { return shot(*args); }};
}

}  // namespace retrace::cli
