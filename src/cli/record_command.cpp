// retrace record: runs an intro headless and writes its frames.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/console.hpp"
#include "host/errors.hpp"
#include "host/frame_writers.hpp"
#include "host/image_file.hpp"
#include "host/key_script.hpp"
#include "host/runner.hpp"

namespace retrace::cli {
namespace {

struct RecordArgs {
    std::string image;
    std::string out;
    std::optional<std::uint64_t> frames;
    std::string keys;
    std::string format;
};

int record(const RecordArgs& args) {
    const auto bytes = host::readContentImage(args.image);
    const auto events = host::parseKeyScript(args.keys);
    host::KeyScript keys(events);
    if (!args.frames && keys.lastFrame() < 0) {
        throw host::InputError(
            "record: the show runs until a key ends it: give --frames N, or --keys with a key such as esc@700");
    }
    std::string format = args.format;
    if (format.empty()) {
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(args.out, ec) || args.out.ends_with('/');
        format = folder ? "png" : "raw";
    }
    const bool toStdout = args.out == "-";
    if (toStdout && format != "raw") throw host::InputError("record: only the raw format can go to standard output");

    std::unique_ptr<host::RawFrameWriter> raw;
    std::unique_ptr<host::PngFolderWriter> png;
    machine::FrameSink* sink = nullptr;
    if (format == "raw") {
        raw = toStdout ? std::make_unique<host::RawFrameWriter>(stdout)
                       : std::make_unique<host::RawFrameWriter>(std::filesystem::path(args.out));
        sink = raw.get();
    } else {
        png = std::make_unique<host::PngFolderWriter>(args.out);
        sink = png.get();
    }
    // With the frames on standard output, the show's own output goes to standard error.
    host::StreamConsole console(toStdout ? stderr : stdout);

    host::RunSetup setup;
    setup.frames = sink;
    setup.keys = &keys;
    setup.console = &console;
    setup.frameLimit = args.frames;
    setup.typedAhead = keys.typedAhead();
    const auto bytesSpan = std::span<const std::uint8_t, player::content::kImageSize>(bytes.data(), bytes.size());
    host::runIntro(bytesSpan, setup);
    if (raw) raw->finish();
    return 0;
}

}  // namespace


Command addRecordCommand(CLI::App& app) {
    auto args = std::make_shared<RecordArgs>();
    auto* cmd = app.add_subcommand(
        "record", "Run an intro headless, as fast as the machine allows, and write every frame it completes");
    cmd->add_option("IMAGE", args->image, "Content image (159,097 bytes)")->required();
    cmd->add_option("-o,--output", args->out, "Output: a raw RGB24 file (or - for standard output), or a folder of PNGs")
        ->required();
    cmd->add_option("--frames", args->frames, "Stop after this many frames (default: when the program exits)");
    cmd->add_option("--keys", args->keys,
                    "Keys to press: KEY@F,... presses and releases KEY right after frame F; "
                    "+KEY holds, -KEY releases; F may be 'start' (typed ahead). "
                    "KEY: esc, kpminus, kpplus, space, a..z, 0..9, minus, equals, lshift, lctrl, lalt, "
                    "enter, f1..f12, up, ... or sc:XX (hex make code)");
    cmd->add_option("--format", args->format,
                    "raw (640x400 RGB24 frames) or png (a folder, one file a frame); "
                    "default: png for a folder, raw otherwise")
        ->check(CLI::IsMember({"raw", "png"}));
    return {cmd, [args] { return record(*args); }};
}

}  // namespace retrace::cli
