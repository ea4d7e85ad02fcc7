/*
 * Registers the content, size and jobs options that record and shot share, and turns what CLI11
 * parsed into the recorder's ContentOptions and OutputOptions. A command adds its options first.
 * Only after parsing does it call contentOptions and outputOptions, and contentOptions may read a
 * key file and so throw an InputError. loadImage yields the bytes to record: the built-in intro
 * when no path is given, else the resolved file's bytes, held inside the returned ImageBytes.
 */
#include "cli/record_options.hpp"


#include <fmt/format.h>

#include "cli/batch.hpp"
#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
#include "host/builtin/builtin_intro.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "host/input/image_input.hpp"
#include "host/record/rates.hpp"
#include "host/session/key_script.hpp"

namespace retrace::cli {

namespace {
// 24 hours in seconds, 86400, the bound of --seconds and --hold; at 70.086 frames a second it
// matches the 6,055,430 frames of kMaxFrames.
constexpr double kMaxSeconds = 24 * 60 * 60;

// A key script file, read whole within its bound and checked item by item.
std::string keyScriptFile(const std::string& path) {
    // The whole file is read before its size is checked, so the bound limits what is parsed, not
    // what is read.
    const auto bytes = host::readFile(path);
    if (bytes.size() > host::kMaxKeyFileBytes) {
        // The bound is printed in MiB by shifting it right by 20 bits.
        throw host::InputError(fmt::format("{}: {} bytes: a key file holds at most {} MiB", path, bytes.size(),
                                           host::kMaxKeyFileBytes >> 20));
    }
    return host::keyFileScript(bytes, path);
}
}  // namespace

void addContentOptions(CLI::App& cmd, ContentArgs& args) {
    cmd.add_option("IMAGE", args.images,
                   std::string(kImageInputHelp) +
                       "; default: the built-in intro. Several inputs make a batch: -o names each output with "
                       "{name}, the file's or member's name (-o 'out/{name}.mp4')")
        ->check(nonEmptyName());
    // Kept as a pointer so that --frames and --seconds can be made to exclude each other.
    auto* frames = cmd.add_option("--frames", args.frames,
                                  "At most this many frames in all; without --passes, no automatic Esc (the show "
                                  "runs with the keys of --keys only)")
                       ->check(wholeNumber(0, kMaxFrames));
    auto* seconds = cmd.add_option("--seconds", args.seconds, "The same as --frames, in seconds (70.086 frames a second)")
                        ->check(realNumber(0, kMaxSeconds));
    // Only one of the two lengths can reach contentOptions, so it never has to choose between
    // them.
    frames->excludes(seconds);
    cmd.add_option("--passes", args.passes, "Esc after this many passes of the scroll script (default 1)")
        ->check(wholeNumber(1, 1000000));
    cmd.add_option("--keys", args.keys,
                   "Keys to press: KEY@F,... presses and releases KEY right after frame F; +KEY holds, -KEY "
                   "releases; F may be 'start' (typed ahead). Without --passes, no automatic Esc. KEY: esc, "
                   "kpminus, kpplus, space, a..z, 0..9, minus, equals, lshift, lctrl, lalt, enter, f1..f12, up, ... "
                   "or sc:XX (hex make code); raw:XX delivers the one byte XX to the keyboard port by itself");
    cmd.add_option("--keys-file", args.keysFile,
                   "Keys to press from a file in the --keys notation, items separated by commas or white space "
                   "(as play --save-keys writes it)")
        ->type_name(kPathType)
        ->excludes("--keys");
    cmd.add_option("--hold", args.hold,
                   "Seconds of the end screen after the program ends (default 2 with the automatic Esc, else 0)")
        ->check(realNumber(0, kMaxSeconds));
    addSourceOptions(cmd, args.sources);
}

void addSizeOptions(CLI::App& cmd, SizeArgs& args) {
    cmd.add_option("--size", args.shape,
                   "exact: 640x400 times --scale, pixel for pixel, the 5:6 pixel shape stored where the format "
                   "can (PNG pHYs 6:5); 4:3: 640x480 times --scale, square pixels, lines repeated nearest-neighbour. "
                   "Default: 4:3 for videos, GIF and APNG; exact for raw, PNG frames and shots")
        ->check(CLI::IsMember({"exact", "4:3", "4x3"}));
    cmd.add_option("--scale", args.scale, "Whole-number scale (default 1)")->check(wholeNumber(1, 4));
}

host::record::ContentOptions contentOptions(const ContentArgs& args) {
    host::record::ContentOptions o;
    o.frames = args.frames;
    // --seconds becomes a frame count through framesFor; without it, frames stays as parsed,
    // possibly empty.
    if (args.seconds) o.frames = host::record::framesFor(*args.seconds);
    o.passes = args.passes;
    // --keys-file excludes --keys, so at most one is set; an empty keysFile keeps the --keys text,
    // which is itself empty when not given.
    o.keys = args.keysFile.empty() ? args.keys : keyScriptFile(args.keysFile);
    o.holdSeconds = args.hold;
    return o;
}

host::record::OutputOptions outputOptions(const SizeArgs& args) {
    host::record::OutputOptions o;
    // An empty shape leaves the OutputOptions default in place, so the format's own default size
    // applies.
    if (!args.shape.empty()) o.shape = host::record::shapeByName(args.shape);
    o.scale = args.scale;
    return o;
}

ImageBytes loadImage(const std::string& path, const host::authoring::PackOptions& sources) {
    ImageBytes image;
    if (path.empty()) {
        // The built-in intro is not copied: bytes_ and file_ stay empty, and data_ points at the
        // built-in bytes.
        image.data_ = host::builtinIntro().data();
    } else {
        auto found = host::resolveImage(path, {}, sources);
        image.bytes_ = std::move(found.bytes);
        image.file_ = std::move(found.file);
        // data_ is taken from bytes_ after the move, so it points at the buffer this ImageBytes
        // holds; span() reads kImageSize bytes from there.
        image.data_ = image.bytes_.data();
    }
    return image;
}

ImageBytes loadImage(const std::vector<std::string>& paths, const host::authoring::PackOptions& sources) {
    // Only the first path is used; record and shot call this only after isBatch has said the
    // inputs are not a batch.
    return loadImage(paths.empty() ? std::string() : paths.front(), sources);
}

void addJobsOption(CLI::App& cmd, unsigned& jobs) {
    // Set before the option is added so that capture_default_str puts the core count into the help
    // text.
    jobs = defaultJobs();
    cmd.add_option("-j,--jobs", jobs, "Inputs of a batch run at a time (default: the number of cores)")
        ->capture_default_str()
        ->check(wholeNumber(1, kMaxJobs));
}

}  // namespace retrace::cli
