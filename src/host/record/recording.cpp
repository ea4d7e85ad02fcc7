#include "host/record/recording.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "host/console.hpp"
#include "host/errors.hpp"
#include "host/png.hpp"
#include "host/record/gif_writer.hpp"
#include "host/record/progress.hpp"
#include "host/record/rates.hpp"
#include "machine/vga.hpp"

namespace retrace::host::record {
namespace {

// Keeps one frame; asks for the pixels of no other.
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

}  // namespace

RecordResult record(ImageSpan image, const RecordRequest& request, const std::function<void()>& onFrame) {
    RecordResult result;
    result.format = formatFor(request.out, request.format);
    result.size = chooseSize(result.format, request.output);

    const Plan plan = planRecording(image, request.content);
    for (const auto& note : plan.notes) fmt::print(stderr, "retrace: note: {}\n", note);
    if (plan.total() == 0) throw InputError("record: the recording holds no frame");

    auto writer = openWriter(result.format, request.out, request.output);
    // With the frames on standard output, the show's own output goes to standard error.
    StreamConsole console(request.out == "-" ? stderr : stdout);
    const bool shown = Progress::wanted(stderr, request.quiet);
    Progress progress(plan.total(), shown);
    const bool gif = result.format == Format::Gif;
    std::uint64_t done = 0;
    result.frames = runPlan(image, plan, *writer, request.programOutput ? &console : nullptr, [&] {
        if (onFrame) onFrame();
        if (gif && ++done % 64 == 0) progress.setNote(largeGifNote(writer->bytesWritten(), done, plan.total()));
        progress.frameDone();
    });
    writer->finish();
    progress.finish();
    if (shown) {
        fmt::print(stderr, "retrace: wrote {} ({}, {}x{}): {} frames, {:.2f} s\n", request.out,
                   formatName(result.format), result.size.width(), result.size.height(), result.frames,
                   static_cast<double>(result.frames) / kDisplayRate);
        if (gif && writer->bytesWritten() > kLargeGifBytes) {
            fmt::print(stderr, "retrace: note: the GIF is {:.0f} MB; --seconds S or --size exact make it smaller\n",
                       static_cast<double>(writer->bytesWritten()) / 1e6);
        }
    }
    return result;
}

void writeShot(const std::filesystem::path& out, const std::uint8_t* rgb, const OutputOptions& output) {
    const OutputSize size = chooseSize(Format::PngFolder, output);
    FrameScaler scaler(size);
    PngOptions png;
    png.aspectX = size.physX();
    png.aspectY = size.physY();
    writePng(out, scaler.scale(rgb), size.width(), size.height(), png);
}

void shot(ImageSpan image, const ShotRequest& request) {
    std::error_code ec;
    if (std::filesystem::is_directory(request.out, ec)) {
        throw InputError(fmt::format("{}: not a file name for a PNG", request.out));
    }
    Plan plan = planRecording(image, request.content);
    if (plan.total() <= request.frame) {
        throw InputError(fmt::format("shot: the recording has {} frames (0..{}), no frame {}", plan.total(),
                                     plan.total() == 0 ? 0 : plan.total() - 1, request.frame));
    }
    // The same recording, cut short after the wanted frame.
    if (request.frame < plan.showFrames) {
        plan.runLimit = request.frame + 1;
        plan.holdFrames = 0;
    } else {
        plan.holdFrames = request.frame + 1 - plan.showFrames;
    }
    OneFrame sink(request.frame);
    runPlan(image, plan, sink, nullptr);
    if (sink.rgb.empty()) throw InputError(fmt::format("shot: frame {} was not shown", request.frame));
    writeShot(request.out, sink.rgb.data(), request.output);
}

}  // namespace retrace::host::record
