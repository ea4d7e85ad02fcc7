// retrace record: runs an intro headless, faster than real time, and writes what the display
// shows to a video, an animation, numbered PNGs or a raw frame stream.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/record_options.hpp"
#include "host/builtin_intro.hpp"
#include "host/console.hpp"
#include "host/errors.hpp"
#include "host/record/gif_writer.hpp"
#include "host/record/progress.hpp"
#include "host/record/rates.hpp"
#include "host/record/recorder.hpp"

namespace retrace::cli {
namespace {

// Ctrl+C or a termination request stops a recording between two frames, so that the writers
// remove their temporary files instead of leaving them behind.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) { stopRequested = 1; }

class StopOnSignal {
public:
    StopOnSignal() {
        stopRequested = 0;
        previousInt_ = std::signal(SIGINT, requestStop);
        previousTerm_ = std::signal(SIGTERM, requestStop);
    }
    ~StopOnSignal() {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
    static void check() {
        if (stopRequested != 0) throw host::InputError("record: interrupted; nothing written");
    }

private:
    void (*previousInt_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
};

struct RecordArgs {
    ContentArgs content;
    SizeArgs size;
    std::string out;
    std::string format;
    bool lossless = false;
    std::string codec;
    bool quiet = false;
};

int record(const RecordArgs& args) {
    using namespace host::record;
    const ImageBytes image = loadImage(args.content.image);
    const Format format = formatFor(args.out, args.format);
    OutputOptions output = outputOptions(args.size);
    output.lossless = args.lossless;
    output.codec = args.codec;

    const Plan plan = planRecording(image.span(), contentOptions(args.content));
    for (const auto& note : plan.notes) fmt::print(stderr, "retrace: note: {}\n", note);
    if (plan.total() == 0) throw host::InputError("record: the recording holds no frame");

    const StopOnSignal stopOnSignal;
    auto writer = openWriter(format, args.out, output);
    const bool toStdout = args.out == "-";
    // With the frames on standard output, the show's own output goes to standard error.
    host::StreamConsole console(toStdout ? stderr : stdout);
    Progress progress(plan.total(), Progress::wanted(stderr, args.quiet));
    std::uint64_t done = 0;
    const std::uint64_t frames = runPlan(image.span(), plan, *writer, &console, [&] {
        StopOnSignal::check();
        if (format == Format::Gif && ++done % 64 == 0) {
            progress.setNote(largeGifNote(writer->bytesWritten(), done, plan.total()));
        }
        progress.frameDone();
    });
    writer->finish();
    progress.finish();
    if (Progress::wanted(stderr, args.quiet)) {
        const auto size = chooseSize(format, output);
        fmt::print(stderr, "retrace: wrote {} ({}, {}x{}): {} frames, {:.2f} s\n", args.out, formatName(format),
                   size.width(), size.height(), frames, static_cast<double>(frames) / kDisplayRate);
        if (writer->bytesWritten() > kLargeGifBytes) {
            fmt::print(stderr, "retrace: note: the GIF is {:.0f} MB; --seconds S or --size exact make it smaller\n",
                       static_cast<double>(writer->bytesWritten()) / 1e6);
        }
    }
    return 0;
}

}  // namespace

Command addRecordCommand(CLI::App& app) {
    auto args = std::make_shared<RecordArgs>();
    auto* cmd = app.add_subcommand(
        "record",
        "Record an intro headless, faster than real time: by default the whole intro as a viewer sees it (start "
        "effect, intro, one pass of the scroll script, Esc, outro, 2 s of the end screen)");
    addContentOptions(*cmd, args->content);
    cmd->add_option("-o,--output", args->out,
                    "Output; the format follows the name: .mp4 .m4v .mkv .webm (FFmpeg), .gif (50 fps), .apng or "
                    ".png (animated PNG), a folder (numbered PNGs), .rgb .raw or - (raw RGB24 frames; also any "
                    "other name)")
        ->required();
    cmd->add_option("--format", args->format,
                    "Format whatever the name: raw (RGB24 frames), png (a folder, a file a frame), mp4, mkv, webm, "
                    "gif, apng")
        ->check(CLI::IsMember(host::record::formatNames()));
    addSizeOptions(*cmd, args->size);
    cmd->add_flag("--lossless", args->lossless,
                  "Lossless video for archives: FFV1 in .mkv, lossless RGB H.264 in .mp4, lossless VP9 in .webm "
                  "(GIF, APNG, PNG and raw are always lossless)");
    cmd->add_option("--codec", args->codec, "FFmpeg encoder for mp4, mkv, webm (default libx264; libvpx-vp9 for webm)");
    cmd->add_flag("-q,--quiet", args->quiet, "No progress line");
    return {cmd, [args] { return record(*args); }};
}

}  // namespace retrace::cli
