#include "host/record/recorder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/record/apng_writer.hpp"
#include "host/record/end_screen.hpp"
#include "host/record/gif_writer.hpp"
#include "host/record/video_writer.hpp"
#include "host/session/runner.hpp"

namespace retrace::host::record {
namespace {

struct NamedFormat {
    std::string_view name;
    Format format;
};
constexpr NamedFormat kNames[] = {{"raw", Format::Raw},       {"png", Format::PngFolder}, {"mp4", Format::Mp4},
                                  {"mkv", Format::Matroska},  {"webm", Format::WebM},     {"gif", Format::Gif},
                                  {"apng", Format::Apng}};

std::string lowerExtension(std::string_view output) {
    std::string ext = std::filesystem::path(output).extension().string();
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isVideo(Format f) { return f == Format::Mp4 || f == Format::Matroska || f == Format::WebM; }

// Passes frames on and reports each.
class Counting final : public machine::FrameSink {
public:
    Counting(machine::FrameSink& inner, const std::function<void()>& onFrame) : inner_(inner), onFrame_(onFrame) {}
    [[nodiscard]] bool wantsPixels() const override { return inner_.wantsPixels(); }
    void frameCompleted(const machine::Frame& frame) override {
        inner_.frameCompleted(frame);
        ++count;
        if (onFrame_) onFrame_();
    }
    std::uint64_t count = 0;

private:
    machine::FrameSink& inner_;
    const std::function<void()>& onFrame_;
};

}  // namespace

Format formatFor(std::string_view output, std::string_view explicitFormat) {
    if (!explicitFormat.empty()) {
        for (const auto& n : kNames) {
            if (n.name == explicitFormat) return n.format;
        }
        throw InputError(fmt::format("record: unknown format '{}'", explicitFormat));
    }
    if (output == "-") return Format::Raw;
    std::error_code ec;
    if (output.ends_with('/') || std::filesystem::is_directory(std::filesystem::path(output), ec)) {
        return Format::PngFolder;
    }
    const std::string ext = lowerExtension(output);
    if (ext == ".mp4" || ext == ".m4v") return Format::Mp4;
    if (ext == ".mkv") return Format::Matroska;
    if (ext == ".webm") return Format::WebM;
    if (ext == ".gif") return Format::Gif;
    if (ext == ".apng" || ext == ".png") return Format::Apng;
    return Format::Raw;
}

std::string_view formatName(Format format) {
    for (const auto& n : kNames) {
        if (n.format == format) return n.name;
    }
    return "raw";
}

std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const auto& n : kNames) names.emplace_back(n.name);
    return names;
}

OutputSize defaultSize(Format format) {
    switch (format) {
        case Format::Mp4:
        case Format::Matroska:
        case Format::WebM:
        case Format::Gif:
        case Format::Apng: return {Shape::FourByThree, 1};
        case Format::Raw:
        case Format::PngFolder: break;
    }
    return {Shape::Exact, 1};
}

OutputSize chooseSize(Format format, const OutputOptions& options) {
    OutputSize size = defaultSize(format);
    if (options.shape) size.shape = *options.shape;
    if (options.scale) size.scale = *options.scale;
    return size;
}

std::unique_ptr<FrameWriter> openWriter(Format format, const std::string& output, const OutputOptions& options) {
    if (!options.codec.empty() && !isVideo(format)) {
        throw InputError(fmt::format("record: --codec is for mp4, mkv and webm, not {}", formatName(format)));
    }
    const OutputSize size = chooseSize(format, options);
    if (output == "-" && format != Format::Raw) {
        throw InputError("record: only the raw format can go to standard output");
    }
    switch (format) {
        case Format::Raw:
            if (output == "-") return std::make_unique<RawFrameWriter>(stdout, size);
            return std::make_unique<RawFrameWriter>(std::filesystem::path(output), size);
        case Format::PngFolder: return std::make_unique<PngFolderWriter>(output, PngOptions{}, size);
        case Format::Gif: return std::make_unique<GifWriter>(output, size);
        case Format::Apng: return std::make_unique<ApngWriter>(output, size);
        case Format::Mp4:
        case Format::Matroska:
        case Format::WebM: {
            VideoSettings settings;
            settings.container = format == Format::Mp4        ? Container::Mp4
                                 : format == Format::Matroska ? Container::Matroska
                                                              : Container::WebM;
            settings.size = size;
            settings.lossless = options.lossless;
            settings.codec = options.codec;
            return std::make_unique<VideoWriter>(output, settings);
        }
    }
    throw InputError("record: unknown format");
}

std::uint64_t runPlan(std::span<const std::uint8_t, player::content::kImageSize> image, const Plan& plan,
                      machine::FrameSink& sink, machine::ConsoleOutput* console, const std::function<void()>& onFrame) {
    KeyScript keys(plan.keys);
    Counting counting(sink, onFrame);
    RunSetup setup;
    setup.frames = &counting;
    setup.keys = &keys;
    setup.console = console;
    setup.frameLimit = plan.runLimit;
    setup.typedAhead = keys.typedAhead();
    const RunOutcome outcome = runIntro(image, setup);
    if (outcome.exitCode && plan.holdFrames > 0) {
        EndScreen screen(outcome.textScreen);
        for (std::uint64_t i = 0; i < plan.holdFrames; ++i) {
            const std::uint64_t number = outcome.frames + i;
            machine::Frame frame{number, nullptr, &screen.vga()};
            if (counting.wantsPixels()) frame.rgb = screen.render(number);
            counting.frameCompleted(frame);
        }
    }
    return counting.count;
}

}  // namespace retrace::host::record
