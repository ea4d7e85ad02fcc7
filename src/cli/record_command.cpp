// retrace record: runs an intro headless, faster than real time, and writes what the display
// shows to a video, an animation, numbered PNGs or a raw frame stream.
#include <csignal>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/batch.hpp"
#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/process_io.hpp"
#include "cli/record_options.hpp"
#include "host/common/errors.hpp"
#include "host/record/formats.hpp"
#include "host/record/rates.hpp"
#include "host/record/recording.hpp"

namespace retrace::cli {
namespace {

// Ctrl+C, a termination request or a closed terminal (SIGHUP) stops a recording between two
// frames, so that the writers remove their temporary files instead of leaving them behind; the
// program then exits with 128 + the signal, as one the signal ended.
volatile std::sig_atomic_t stopRequested = 0;  // the signal, once one came
extern "C" void requestStop(int signal) { stopRequested = signal; }

class StopOnSignal {
public:
    StopOnSignal() {
        stopRequested = 0;
        previousInt_ = std::signal(SIGINT, requestStop);
        previousTerm_ = std::signal(SIGTERM, requestStop);
        previousHup_ = std::signal(SIGHUP, requestStop);
    }
    ~StopOnSignal() {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
        std::signal(SIGHUP, previousHup_);
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
    static void check() {
        if (stopRequested != 0) throw host::InputError("record: interrupted; nothing written");
    }
    // The signal that came, or 0.
    static int signal() { return stopRequested; }

private:
    void (*previousInt_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
    void (*previousHup_)(int) = SIG_DFL;
};

struct RecordArgs {
    ContentArgs content;
    unsigned jobs = 1;
    SizeArgs size;
    std::string out;
    std::string format;
    bool lossless = false;
    std::string codec;
    bool quiet = false;
    bool exitText = false;  // the intro's own output to standard output, as at a DOS prompt
    bool listFormats = false;
};

// An output name no format ends in is a fault of the command line, found before any work.
void checkOutputFormat(const RecordArgs& args) {
    if (args.format.empty() && host::record::formatFor(args.out) == nullptr) {
        throw CLI::ValidationError("--output", host::record::unknownFormatMessage(args.out));
    }
}

host::record::RecordRequest recordRequest(const RecordArgs& args, const std::string& out, const std::string& inputFile) {
    host::record::RecordRequest request;
    request.content = contentOptions(args.content);
    request.output = outputOptions(args.size);
    request.output.lossless = args.lossless;
    request.output.codec = args.codec;
    request.out = out;
    request.format = args.format;
    request.quiet = args.quiet;
    request.inputFile = inputFile;
    request.programOutput = args.exitText;
    return request;
}

int record(const RecordArgs& args) {
    if (args.listFormats) {
        fmt::print("{}", host::record::formatTable());
        return 0;
    }
    if (args.out.empty()) throw CLI::RequiredError("--output");
    checkOutputFormat(args);
    const StopOnSignal stopOnSignal;
    const auto onFrame = [] { StopOnSignal::check(); };
    const auto stopped = [] { return StopOnSignal::signal() != 0; };
    if (isBatch(args.content.images, args.out)) {
        const int status = runBatch(args.content.images, args.content.sources, args.out, args.jobs, stopped,
                                    [&](const host::FoundImage& image, const std::string& out) {
            // In a batch each intro gets one line: no progress line, notes or program output.
            auto request = recordRequest(args, out, image.file);
            request.quiet = true;
            request.notes = false;
            request.programOutput = false;
            const auto result = host::record::record(ImageBytes::Span(image.bytes.data(), image.bytes.size()), request, onFrame);
            return fmt::format("({}, {}x{}): {} frames, {:.2f} s", result.format->name,
                               result.size.width(), result.size.height(), result.frames,
                               static_cast<double>(result.frames) / host::record::kDisplayRate);
        });
        return stopped() ? 128 + StopOnSignal::signal() : status;
    }
    try {
        const ImageBytes image = loadImage(args.content.images, args.content.sources);
        host::record::record(image.span(), recordRequest(args, args.out, image.file()), onFrame);
    } catch (const host::InputError& e) {
        if (!stopped()) throw;
        return reportFailure(e.what(), 128 + StopOnSignal::signal());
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
                    fmt::format("Output (required); the format follows the name: {}. Any other name is refused "
                                "unless --format is given. For several inputs a name with {{name}}, such as "
                                "'out/{{name}}.mp4'",
                                host::record::formatEndingsText()))
        ->type_name(kPathType)
        ->check(nonEmptyName());
    cmd->add_option("--format", args->format,
                    fmt::format("Format whatever the name: {} (record --formats lists them)",
                                fmt::join(host::record::formatNames(), ", ")))
        ->check(CLI::IsMember(host::record::formatNames()));
    cmd->add_flag("--formats", args->listFormats,
                  "List the formats (name, file name endings, default size, what it is) and exit");
    addSizeOptions(*cmd, args->size);
    cmd->add_flag("--lossless", args->lossless,
                  "Lossless video for archives: FFV1 in .mkv, lossless RGB H.264 in .mp4, lossless VP9 in .webm "
                  "(GIF, APNG, PNG and raw are always lossless)");
    cmd->add_option("--codec", args->codec, "FFmpeg encoder for mp4, mkv, webm (default libx264; libvpx-vp9 for webm)");
    cmd->add_flag("-q,--quiet", args->quiet, "No progress line");
    cmd->add_flag("--exit-text", args->exitText,
                  "Also print what the intro prints (its exit text) to standard output, as at a DOS prompt (to "
                  "standard error when the frames go to standard output)");
    addJobsOption(*cmd, args->jobs);
    return {cmd, [args] { return record(*args); }};
}

}  // namespace retrace::cli
