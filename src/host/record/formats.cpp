/*
 * Keeps the recording formats as a constant array and answers every question by scanning its rows:
 * a row by name or by output path, the help texts and error messages, and a row's size merged with
 * the options. Each row's open function makes its writer; the three FFmpeg rows use openVideo,
 * instantiated per container, and the rest capture-less lambdas, which convert to the plain
 * function pointer a row stores. Row order counts: formatFor takes the first row whose ending
 * matches, and every listing follows the table's order.
 */
#include "host/record/formats.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/common/errors.hpp"
#include "host/record/apng_writer.hpp"
#include "host/record/gif_writer.hpp"
#include "host/record/video_writer.hpp"

namespace retrace::host::record {
namespace {

// Default sizes at scale 1: the video and animation rows take the 4:3 shape, the folder and raw
// rows the exact one.
constexpr OutputSize kExact{Shape::Exact, 1};
constexpr OutputSize kFourByThree{Shape::FourByThree, 1};

template <Container C>
std::unique_ptr<FrameWriter> openVideo(const std::string& output, OutputSize size, const OutputOptions& options) {
    VideoSettings settings;
    settings.container = C;
    settings.size = size;
    settings.lossless = options.lossless;
    settings.codec = options.codec;
    return std::make_unique<VideoWriter>(output, settings);
}

constexpr std::array<std::string_view, 2> kMp4{".mp4", ".m4v"};
constexpr std::array<std::string_view, 1> kMkv{".mkv"};
constexpr std::array<std::string_view, 1> kWebm{".webm"};
constexpr std::array<std::string_view, 1> kGif{".gif"};
constexpr std::array<std::string_view, 2> kApng{".apng", ".png"};
constexpr std::array<std::string_view, 2> kRaw{".rgb", ".raw"};

// The png row, with no endings, is reached only through --format or a folder output; the raw row
// is the one marked frameStream, chosen for "-".
const std::array kFormats{
    FormatSpec{"mp4", kMp4, "MP4 video", "FFmpeg; H.264 unless --codec, lossless RGB H.264 with --lossless", kFourByThree, true, false, false,
               openVideo<Container::Mp4>},
    FormatSpec{"mkv", kMkv, "Matroska video", "FFmpeg; H.264 unless --codec, FFV1 with --lossless", kFourByThree, true, false,
               false, openVideo<Container::Matroska>},
    FormatSpec{"webm", kWebm, "WebM video", "FFmpeg; VP9, lossless VP9 with --lossless", kFourByThree, true, false, false,
               openVideo<Container::WebM>},
    FormatSpec{"gif", kGif, "animated GIF", "50 fps, the most browsers show; always lossless", kFourByThree, false, false, false,
               [](const std::string& output, OutputSize size, const OutputOptions&) -> std::unique_ptr<FrameWriter> {
                   return std::make_unique<GifWriter>(output, size);
               }},
    FormatSpec{"apng", kApng, "animated PNG", "every frame; always lossless", kFourByThree, false, false, false,
               [](const std::string& output, OutputSize size, const OutputOptions&) -> std::unique_ptr<FrameWriter> {
                   return std::make_unique<ApngWriter>(output, size);
               }},
    FormatSpec{"png", {}, "numbered PNGs", "a folder, one PNG a frame, pixels 6:5 in pHYs", kExact, false, true, false,
               [](const std::string& output, OutputSize size, const OutputOptions&) -> std::unique_ptr<FrameWriter> {
                   return std::make_unique<PngFolderWriter>(output, PngOptions{}, size);
               }},
    FormatSpec{"raw", kRaw, "raw RGB24 frames", "frames one after another; - is standard output", kExact, false, false,
               true, [](const std::string& output, OutputSize size, const OutputOptions&) -> std::unique_ptr<FrameWriter> {
                   // Standard output is handed in, so the writer neither owns nor closes it.
                   if (output == "-") return std::make_unique<RawFrameWriter>(stdout, size);
                   return std::make_unique<RawFrameWriter>(std::filesystem::path(output), size);
               }},
};

// The last extension only, lower-cased: "Clip.MP4" gives ".mp4", "a.tar.gz" gives ".gz", and a
// name without one gives an empty string that matches no row; the unsigned char cast keeps tolower
// defined for bytes above 127.
std::string lowerExtension(std::string_view output) {
    std::string ext = std::filesystem::path(output).extension().string();
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string sizeText(OutputSize size) { return fmt::format("{}x{}", size.width(), size.height()); }

}  // namespace

std::span<const FormatSpec> formats() { return kFormats; }

// Exact, case-sensitive match on the name; nullptr when no row has it.
Format formatNamed(std::string_view name) {
    const auto* it = std::ranges::find(kFormats, name, &FormatSpec::name);
    return it == kFormats.end() ? nullptr : &*it;
}

Format formatFor(std::string_view output, std::string_view explicitFormat) {
    // An explicit format always wins, even an unknown one, which gives nullptr instead of falling
    // back to the output's ending.
    if (!explicitFormat.empty()) return formatNamed(explicitFormat);
    // The first frameStream row, which is raw in this table.
    if (output == "-") return &*std::ranges::find_if(kFormats, &FormatSpec::frameStream);
    // With an error_code, is_directory does not throw: a missing or unreadable path counts as no
    // folder.
    std::error_code ec;
    // A trailing slash picks the folder format even for a folder that does not exist yet.
    if (output.ends_with('/') || std::filesystem::is_directory(std::filesystem::path(output), ec)) {
        return &*std::ranges::find_if(kFormats, &FormatSpec::folder);
    }
    const std::string ext = lowerExtension(output);
    for (const FormatSpec& format : kFormats) {
        if (std::ranges::find(format.endings, ext) != format.endings.end()) return &format;
    }
    return nullptr;
}

// Each ending is followed by a space, so the text reads "... .rgb .raw or a folder"; for
// "clip.webp" it begins "clip.webp: no recording format ends in '.webp'".
std::string unknownFormatMessage(std::string_view output) {
    const std::string ext = lowerExtension(output);
    std::string endings;
    for (const FormatSpec& format : kFormats) {
        for (const auto ending : format.endings) endings += fmt::format("{} ", ending);
    }
    return fmt::format("{}: no recording format {}; name the file with one of {}or a folder ending in /, or give "
                       "--format {}",
                       output, ext.empty() ? "for a name without an ending" : fmt::format("ends in '{}'", ext),
                       endings, fmt::join(formatNames(), "|"));
}

// The two failures get different messages: a bad --format lists the format names, a bad ending
// lists the endings.
Format requireFormat(std::string_view output, std::string_view explicitFormat) {
    const Format format = formatFor(output, explicitFormat);
    if (format != nullptr) return format;
    if (!explicitFormat.empty()) {
        throw InputError(fmt::format("record: unknown format '{}' (the formats: {})", explicitFormat,
                                     fmt::join(formatNames(), ", ")));
    }
    throw InputError(unknownFormatMessage(output));
}

// In table order, which the help and error texts also follow.
std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const FormatSpec& format : kFormats) names.emplace_back(format.name);
    return names;
}

std::string formatEndingsText() {
    std::vector<std::string> parts;
    for (const FormatSpec& format : kFormats) {
        // The folder row shows "a folder" in place of its empty endings, and the frameStream row
        // adds " or -".
        const std::string names = format.folder ? std::string("a folder") : fmt::format("{}", fmt::join(format.endings, " "));
        parts.push_back(fmt::format("{}{} ({})", names, format.frameStream ? " or -" : "", format.label));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

std::string formatTable() {
    std::string table;
    for (const FormatSpec& format : kFormats) {
        const std::string endings = format.folder ? "a folder" : fmt::format("{}", fmt::join(format.endings, " "));
        // Names pad to 5 characters and endings to 11, so columns line up; anything longer pushes
        // the rest of its line right.
        table += fmt::format("{:<5} {:<11} {:<8} {}: {}\n", format.name, endings, sizeText(format.size), format.label,
                             format.notes);
    }
    return table;
}

// Starts from the row's default and overrides only what was given: a shape or a scale each
// replaces its own part and leaves the other as the row has it.
OutputSize chooseSize(Format format, const OutputOptions& options) {
    OutputSize size = format->size;
    if (options.shape) size.shape = *options.shape;
    if (options.scale) size.scale = *options.scale;
    return size;
}

}  // namespace retrace::host::record
