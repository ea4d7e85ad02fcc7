// retrace shot: one frame of the recording that `record` would make, as a PNG whose pHYs
// chunk gives the pixel aspect (6:5 at the exact size, so viewers show 4:3).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/record_options.hpp"
#include "host/errors.hpp"
#include "host/output_place.hpp"
#include "host/png.hpp"
#include "host/record/output_file.hpp"
#include "host/record/recorder.hpp"
#include "machine/vga.hpp"

namespace retrace::cli {
namespace {

struct ShotArgs {
    ContentArgs content;
    SizeArgs size;
    std::uint64_t frame = 0;
    std::string out;
};

// Keeps one frame; asks for pixels of no other.
class OneFrame final : public machine::FrameSink {
public:
    explicit OneFrame(std::uint64_t wanted) : wanted_(wanted) {}
    [[nodiscard]] bool wantsPixels() const override { return seen_ == wanted_; }
    void frameCompleted(const machine::Frame& frame) override {
        if (seen_++ == wanted_ && frame.rgb != nullptr) rgb.assign(frame.rgb, frame.rgb + machine::Vga::kFrameBytes);
    }
    std::vector<std::uint8_t> rgb;

private:
    std::uint64_t wanted_;
    std::uint64_t seen_ = 0;
};

int shot(const ShotArgs& args) {
    using namespace host::record;
    const ImageBytes image = loadImage(args.content.image);
    // The output's place is checked before the work: a folder, a link loop, the input itself.
    std::error_code ec;
    if (std::filesystem::is_directory(host::resolveOutput(args.out), ec)) {
        throw host::InputError(fmt::format("{}: not a file name for a PNG", args.out));
    }
    const std::filesystem::path input = args.content.image;
    host::refuseInputAsOutput(args.out, std::span(&input, 1));
    ContentOptions options = contentOptions(args.content);
    if (!options.frames || *options.frames > args.frame + 1) options.frames = args.frame + 1;
    // Without --keys or --passes the shot comes from the default recording.
    if (args.content.keys.empty() && !options.passes) options.passes = 1;
    const Plan plan = planRecording(image.span(), options);
    if (plan.total() <= args.frame) {
        throw host::InputError(fmt::format("shot: the recording has {} frames (0..{}), no frame {}", plan.total(),
                                           plan.total() == 0 ? 0 : plan.total() - 1, args.frame));
    }
    OneFrame sink(args.frame);
    runPlan(image.span(), plan, sink, nullptr);
    if (sink.rgb.empty()) throw host::InputError(fmt::format("shot: frame {} was not shown", args.frame));

    const OutputSize size = chooseSize(Format::PngFolder, outputOptions(args.size));
    FrameScaler scaler(size);
    host::PngOptions png;
    png.aspectX = size.physX();
    png.aspectY = size.physY();
    host::writePng(args.out, scaler.scale(sink.rgb.data()), size.width(), size.height(), png);
    return 0;
}

}  // namespace

Command addShotCommand(CLI::App& app) {
    auto args = std::make_shared<ShotArgs>();
    auto* cmd = app.add_subcommand(
        "shot", "One frame of the recording that record would make, as a PNG (with its pixel aspect in pHYs)");
    addContentOptions(*cmd, args->content);
    cmd->add_option("--frame", args->frame, "The frame, counted from 0")
        ->required()
        ->check(wholeNumber(0, kMaxFrames - 1));
    cmd->add_option("-o,--output", args->out, "The PNG file")->required()->check(nonEmptyName());
    addSizeOptions(*cmd, args->size);
    return {cmd, [args] { return shot(*args); }};
}

}  // namespace retrace::cli
