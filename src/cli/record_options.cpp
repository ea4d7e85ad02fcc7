#include "cli/record_options.hpp"

#include <fmt/format.h>

#include "host/authoring/source_folder.hpp"
#include "host/builtin_intro.hpp"
#include "host/errors.hpp"
#include "host/image_file.hpp"
#include "host/record/rates.hpp"

namespace retrace::cli {

namespace {
constexpr double kMaxSeconds = 24 * 60 * 60;
}

void addContentOptions(CLI::App& cmd, ContentArgs& args) {
    cmd.add_option("IMAGE", args.image, "Content image (159,097 bytes) or a source folder; default: the built-in intro");
    auto* frames = cmd.add_option("--frames", args.frames,
                                  "At most this many frames in all; without --passes, no automatic Esc (the show "
                                  "runs with the keys of --keys only)");
    auto* seconds = cmd.add_option("--seconds", args.seconds, "The same as --frames, in seconds (70.086 frames a second)")
                        ->check(CLI::Range(0.0, kMaxSeconds));
    frames->excludes(seconds);
    cmd.add_option("--passes", args.passes, "Esc after this many passes of the scroll script (default 1)")
        ->check(CLI::Range(1u, 1000000u));
    cmd.add_option("--keys", args.keys,
                   "Keys to press: KEY@F,... presses and releases KEY right after frame F; +KEY holds, -KEY "
                   "releases; F may be 'start' (typed ahead). Without --passes, no automatic Esc. KEY: esc, "
                   "kpminus, kpplus, space, a..z, 0..9, minus, equals, lshift, lctrl, lalt, enter, f1..f12, up, ... "
                   "or sc:XX (hex make code)");
    cmd.add_option("--hold", args.hold,
                   "Seconds of the end screen after the program ends (default 2 with the automatic Esc, else 0)")
        ->check(CLI::Range(0.0, kMaxSeconds));
}

void addSizeOptions(CLI::App& cmd, SizeArgs& args) {
    cmd.add_option("--size", args.shape,
                   "exact: 640x400 times --scale, pixel for pixel, the 5:6 pixel shape stored where the format "
                   "can (PNG pHYs 6:5); 4:3: 640x480 times --scale, square pixels, lines repeated nearest-neighbour. "
                   "Default: 4:3 for videos, GIF and APNG; exact for raw, PNG frames and shots")
        ->check(CLI::IsMember({"exact", "4:3", "4x3"}));
    cmd.add_option("--scale", args.scale, "Whole-number scale (default 1)")->check(CLI::Range(1, 4));
}

host::record::ContentOptions contentOptions(const ContentArgs& args) {
    host::record::ContentOptions o;
    o.frames = args.frames;
    if (args.seconds) o.frames = host::record::framesFor(*args.seconds);
    o.passes = args.passes;
    o.keys = args.keys;
    o.holdSeconds = args.hold;
    return o;
}

host::record::OutputOptions outputOptions(const SizeArgs& args) {
    host::record::OutputOptions o;
    if (!args.shape.empty()) o.shape = host::record::shapeByName(args.shape);
    o.scale = args.scale;
    return o;
}

ImageBytes loadImage(const std::string& path) {
    ImageBytes image;
    if (path.empty()) {
        image.data_ = host::builtinIntro().data();
    } else {
        auto packed = host::authoring::packIfSources(path);
        image.bytes_ = packed ? std::move(*packed) : host::readContentImage(path);
        image.data_ = image.bytes_.data();
    }
    return image;
}

}  // namespace retrace::cli
