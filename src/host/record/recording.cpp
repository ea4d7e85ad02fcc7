/*
 * Turns requests into files. record checks the output, picks the format and size, and plans the
 * recording with a full run without pixels. It then refuses an empty recording, or frame-stream
 * output too big for the disk, opens the writer and runs the plan into it with the progress line
 * and a summary. shot and posterPng plan with the same content options, cut the run short at the
 * wanted frame and catch that frame with OneFrame. writeThumbnail and the frameless poster skip
 * the run and average the stored picture through its palette.
 */
#include "host/record/recording.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/output/output_place.hpp"
#include "host/output/png.hpp"
#include "host/record/progress.hpp"
#include "host/record/rates.hpp"
#include "host/session/console.hpp"
#include "machine/palettes.hpp"
#include "machine/vga.hpp"

namespace retrace::host::record {
namespace {

// Keeps one frame; asks for the pixels of no other.
class OneFrame final : public machine::FrameSink {
public:
    explicit OneFrame(std::uint64_t wanted) : wanted_(wanted) {}
    [[nodiscard]] bool wantsPixels() const override { return seen_ == wanted_; }
    void frameCompleted(const machine::Frame& frame) override {
        // seen_ advances on every frame; the copy happens only if the wanted frame actually
        // carries pixels, leaving rgb empty otherwise.
        if (seen_++ == wanted_ && frame.rgb != nullptr) rgb.assign(frame.rgb, frame.rgb + machine::Vga::kFrameBytes);
    }
    std::vector<std::uint8_t> rgb;

private:
    std::uint64_t wanted_;
    std::uint64_t seen_ = 0;
};

void refuseInputAsOutput(const std::string& out, const std::string& inputFile) {
    // Standard output, and an image with no file behind it, have nothing to collide with.
    if (out == "-" || inputFile.empty()) return;
    const std::filesystem::path input = inputFile;
    host::refuseInputAsOutput(out, std::span(&input, 1));
}

std::string bytesText(double bytes) {
    // Decimal units: 2.5e8 bytes gives "250.0 MB", and anything under a megabyte is shown in whole
    // kilobytes.
    if (bytes >= 1e9) return fmt::format("{:.1f} GB", bytes / 1e9);
    if (bytes >= 1e6) return fmt::format("{:.1f} MB", bytes / 1e6);
    return fmt::format("{:.0f} kB", bytes / 1e3);
}

// A raw recording's size is known before it starts: one that cannot fit is refused up front.
void refuseIfTooLarge(Format format, const OutputSize& size, std::uint64_t frames, const std::string& out) {
    // Only frame-stream output has a size known in advance; standard output and special files are
    // not checked.
    if (!format->frameStream || out == "-" || isSpecialFile(out)) return;
    const std::filesystem::path target = resolveOutput(out);
    struct statvfs disk {};
    // A bare file name has no parent, so the free space of the current directory is asked for.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // When the free space cannot be read, the recording goes ahead unchecked.
    if (::statvfs(folder.c_str(), &disk) != 0) return;
    // Three bytes a pixel: 640x400 is 768,000 bytes a frame, so 1,000 frames need 768 MB.
    const double frameBytes = static_cast<double>(size.width()) * size.height() * 3;
    const double needed = frameBytes * static_cast<double>(frames);
    const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
    if (needed > free) {
        throw InputError(fmt::format("{}: {} frames need {}, and the disk has {} free", out, frames, bytesText(needed),
                                     bytesText(free)));
    }
}

// Planning runs the show once without pixels to find its length: on a terminal a line says
// so, as a long one takes a while before the first frame is recorded.
Plan planWithProgress(ImageSpan image, const ContentOptions& content, bool shown) {
    if (shown) {
        fmt::print(stderr, "\rplanning: running the show once to find its length{}...",
                   content.frames ? fmt::format(" (at most {} frames)", *content.frames) : "");
        std::fflush(stderr);
    }
    // The destructor erases the planning message whether planRecording returns or throws.
    struct ClearLine {
        bool on;
        ~ClearLine() {
            if (on) std::fputs("\r\x1b[K", stderr);
        }
    } clear{shown};
    return planRecording(image, content);
}

}  // namespace

RecordResult record(ImageSpan image, const RecordRequest& request, const std::function<void()>& onFrame) {
    refuseInputAsOutput(request.out, request.inputFile);
    RecordResult result;
    result.format = requireFormat(request.out, request.format);
    result.size = chooseSize(result.format, request.output);

    const bool shown = Progress::wanted(stderr, request.quiet);
    const Plan plan = planWithProgress(image, request.content, shown);
    if (request.notes) {
        for (const auto& note : plan.notes) fmt::print(stderr, "retrace: note: {}\n", note);
    }
    // Refused before the writer opens, so an empty recording creates no file.
    if (plan.total() == 0) throw InputError("record: the recording holds no frame");
    refuseIfTooLarge(result.format, result.size, plan.total(), request.out);

    auto writer = openWriter(result.format, request.out, request.output);
    // With the frames on standard output, the show's own output goes to standard error.
    StreamConsole console(request.out == "-" ? stderr : stdout);
    Progress progress(plan.total(), shown);
    std::uint64_t done = 0;
    result.frames = runPlan(image, plan, *writer, request.programOutput ? &console : nullptr, [&] {
        if (onFrame) onFrame();
        // The writer is given the running count; an empty note leaves the last note in place.
        if (auto note = writer->progressNote(++done, plan.total()); !note.empty()) progress.setNote(std::move(note));
        progress.frameDone();
    });
    // The writer is finished before the line is cleared; if finish throws, progress's destructor
    // still clears the line.
    writer->finish();
    progress.finish();
    if (shown) {
        fmt::print(stderr, "retrace: wrote {} ({}, {}x{}): {} frames, {:.2f} s\n", request.out,
                   result.format->name, result.size.width(), result.size.height(), result.frames,
                   static_cast<double>(result.frames) / kDisplayRate);
        if (const auto note = writer->finishedNote(); !note.empty()) fmt::print(stderr, "retrace: note: {}\n", note);
    }
    return result;
}

void writeShot(const std::filesystem::path& out, const std::uint8_t* rgb, const OutputOptions& output) {
    const OutputSize size = chooseSize(formatNamed("png"), output);
    FrameScaler scaler(size);
    PngOptions png;
    png.aspectX = size.physX();
    png.aspectY = size.physY();
    writePng(out, scaler.scale(rgb), size.width(), size.height(), png);
}

namespace {

// The picture alone with its palette, `width` x 3/4 of it: each pixel the mean of the picture's
// pixels it covers.
std::vector<std::uint8_t> pictureRgb(ImageSpan image, int width) {
    namespace field = player::content::field;
    constexpr int kColumns = 320;
    constexpr int kRows = 200;
    const int height = width * 3 / 4;
    // The picture is 320x200 palette indices; the palette holds three DAC bytes for each index.
    const std::uint8_t* picture = image.data() + field::kPicture;
    const std::uint8_t* palette = image.data() + field::kPicturePalette;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int top = y * kRows / height;
        // Each output row covers source rows top to bottom-1, and at least one when enlarging: at
        // width 160 (height 120), row 1 covers source rows 1 and 2.
        const int bottom = std::max(top + 1, (y + 1) * kRows / height);
        for (int x = 0; x < width; ++x) {
            const int left = x * kColumns / width;
            const int right = std::max(left + 1, (x + 1) * kColumns / width);
            std::array<unsigned, 3> sum{};
            for (int row = top; row < bottom; ++row) {
                for (int column = left; column < right; ++column) {
                    const std::uint8_t* entry = palette + 3 * picture[row * kColumns + column];
                    for (int c = 0; c < 3; ++c) sum[c] += machine::dacTo8(entry[c] & 0x3F);  // the DAC keeps 6 bits
                }
            }
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            std::uint8_t* pixel = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return rgb;
}

// Frame `frame` of the recording the content options make, 640x400 RGB.
std::vector<std::uint8_t> recordingFrame(ImageSpan image, const ContentOptions& content, std::uint64_t frame) {
    // Planned with the same content options as record, so frame numbers match that recording.
    Plan plan = planRecording(image, content);
    if (plan.total() <= frame) {
        throw InputError(fmt::format("shot: the recording has {} frames (0..{}), no frame {}", plan.total(),
                                     plan.total() == 0 ? 0 : plan.total() - 1, frame));
    }
    // The same recording, cut short after the wanted frame.
    if (frame < plan.showFrames) {
        plan.runLimit = frame + 1;
        plan.holdFrames = 0;
    } else {
        plan.holdFrames = frame + 1 - plan.showFrames;
    }
    OneFrame sink(frame);
    runPlan(image, plan, sink, nullptr);
    // rgb stays empty when the run ends before reaching the frame, or when the frame came without
    // pixels.
    if (sink.rgb.empty()) throw InputError(fmt::format("shot: frame {} was not shown", frame));
    return std::move(sink.rgb);
}

}  // namespace

void writeThumbnail(ImageSpan image, int width, const std::string& out, const std::string& inputFile) {
    refuseInputAsOutput(out, inputFile);
    const auto rgb = pictureRgb(image, width);
    PngOptions png;
    png.aspectX = 1;
    png.aspectY = 1;
    writePng(out, rgb.data(), width, width * 3 / 4, png);
}

void shot(ImageSpan image, const ShotRequest& request) {
    // The output's place is checked before the work: a folder, a link loop, the input itself.
    std::error_code ec;
    // With an error code, a missing path reads as not a directory instead of throwing.
    if (std::filesystem::is_directory(resolveOutput(request.out), ec)) {
        throw InputError(fmt::format("{}: not a file name for a PNG", request.out));
    }
    refuseInputAsOutput(request.out, request.inputFile);
    const auto rgb = recordingFrame(image, request.content, request.frame);
    writeShot(request.out, rgb.data(), request.output);
}

std::vector<std::uint8_t> posterPng(ImageSpan image, std::optional<std::uint64_t> frame) {
    if (!frame) {
        PngOptions png;
        png.aspectX = 1;
        png.aspectY = 1;
        // Width 640 gives the 480 rows that pictureRgb makes.
        return pngBytes(pictureRgb(image, 640).data(), 640, 480, png);
    }
    std::vector<std::uint8_t> rgb;
    try {
        // Default content options: the recording record makes when given no options.
        rgb = recordingFrame(image, {}, *frame);
    } catch (const InputError& e) {
        std::string_view why = e.what();
        // A shot error such as "shot: frame 5 was not shown" is reworded as "--poster-frame 5:
        // frame 5 was not shown".
        if (why.starts_with("shot: ")) why.remove_prefix(6);
        throw InputError(fmt::format("--poster-frame {}: {}", *frame, why));
    }
    const OutputSize size = chooseSize(formatNamed("png"), {});
    FrameScaler scaler(size);
    PngOptions png;
    png.aspectX = size.physX();
    png.aspectY = size.physY();
    return pngBytes(scaler.scale(rgb.data()), size.width(), size.height(), png);
}

}  // namespace retrace::host::record
