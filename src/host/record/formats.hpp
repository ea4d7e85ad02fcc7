// The recording formats, one row each: the name --format takes, the file name endings that
// choose it, its default size, what it is, and how its writer is made. The command's help, the
// man page, `record --formats` and the README's list all come from this table, so a new format
// is one writer and one row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"

namespace retrace::host::record {

struct OutputOptions {
    std::optional<Shape> shape;
    std::optional<int> scale;
    bool lossless = false;
    std::string codec;
};

struct FormatSpec {
    std::string_view name;                         // what --format takes
    std::span<const std::string_view> endings;     // lower-case file name endings that choose it
    std::string_view label;                        // what it is, in a few words, for the help
    std::string_view notes;                        // more, for `record --formats`
    OutputSize size;                               // unless --size or --scale say otherwise
    bool encoded = false;                          // an FFmpeg video: takes --codec and --lossless
    bool folder = false;                           // a folder of files rather than one file
    bool frameStream = false;  // bare frames: may go to standard output (-), bytes known before it starts
    std::unique_ptr<FrameWriter> (*open)(const std::string& output, OutputSize size, const OutputOptions& options);
};

std::span<const FormatSpec> formats();
using Format = const FormatSpec*;

// The row named name; nullptr for none.
Format formatNamed(std::string_view name);
// The format an explicit name gives, or else the output's name: "-" raw to standard output, a
// folder (existing, or ending in "/") the folder format, else the row whose ending the name has
// (case aside); nullptr when no row has it.
Format formatFor(std::string_view output, std::string_view explicitFormat = {});
// "OUT: no recording format ends in '.webp' (...)" naming every ending and --format.
std::string unknownFormatMessage(std::string_view output);
// The same as formatFor, but throws InputError with unknownFormatMessage for no format.
Format requireFormat(std::string_view output, std::string_view explicitFormat);

// The names --format takes.
std::vector<std::string> formatNames();
// For -o's help: ".mp4 .m4v (MP4 video), ..., a folder (numbered PNGs)".
std::string formatEndingsText();
// The table as `record --formats` prints it, a line a format.
std::string formatTable();

OutputSize chooseSize(Format format, const OutputOptions& options);

}  // namespace retrace::host::record
