// Videos through FFmpeg's libraries: MP4, Matroska and WebM, at the display's 70.086 frames a
// second. The lossy default takes the 256-colour frames as they are, palette indices and the
// DAC, and turns them into the encoder's YUV 4:2:0 through tables of the 256 colours, rebuilt
// only when the DAC changes, with the scaling done in the same pass.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/record/frame_writers.hpp"
#include "host/record/output_size.hpp"
#include "machine/palettes.hpp"

namespace retrace::machine {
class Vga;
}

namespace retrace::host::record {

enum class Container : std::uint8_t { Mp4, Matroska, WebM };

struct VideoSettings {
    Container container = Container::Mp4;
    OutputSize size{Shape::FourByThree, 1};
    bool lossless = false;
    std::string codec;  // an FFmpeg encoder name; empty: the container's default
};

// The encoder a container uses by default, lossy or lossless.
std::string defaultCodec(Container container, bool lossless);

// A mode 13h frame as the display shows it: the palette index of each of the 320 pixels of
// each of the display's 400 lines (a pixel shows two wide, a memory line two lines tall), and
// the DAC.
struct IndexedFrame {
    static constexpr int kWidth = 320;
    static constexpr int kLines = 400;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{kWidth} * kLines);
    machine::DacPalette dac{};
};

// Takes the frame the display shows now (the start address it latched, the line compare, the
// DAC). False, and nothing taken, when the display is in text mode.
bool captureIndexed(const machine::Vga& vga, IndexedFrame& out);

// Indexed frames to YUV 4:2:0 (BT.709, limited range) at an output size, in one pass: the
// same values as converting the scaled RGB frame pixel by pixel, chroma the mean of each 2x2
// block.
class IndexedToYuv {
public:
    explicit IndexedToYuv(OutputSize size);
    // planes: Y (width x height), U and V (half each way), with their line strides in bytes.
    void convert(const IndexedFrame& frame, const std::array<std::uint8_t*, 3>& planes,
                 const std::array<int, 3>& strides);

private:
    void usePalette(const machine::DacPalette& dac);

    OutputSize size_;
    std::vector<int> rowLine_;  // the display line each output row shows
    std::array<int, IndexedFrame::kLines> run_{};  // per display line: the first of its run of equal lines
    machine::DacPalette dac_{};
    bool havePalette_ = false;
    std::array<std::uint8_t, 256> luma_{};
    std::array<std::uint16_t, 256> lumaPair_{};          // luma twice: one index, two pixels
    std::array<std::uint8_t, 256> cb_{}, cr_{};          // a 2x2 block of one colour
    std::array<std::int32_t, 256> cbPart_{}, crPart_{};  // unrounded, for blocks of two colours
};

class VideoWriter final : public FrameWriter {
public:
    // Throws InputError for a missing encoder, a bad output path or an encoder that refuses
    // the settings. Nothing appears under the output name before finish().
    VideoWriter(const std::filesystem::path& output, const VideoSettings& settings);
    ~VideoWriter() override;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // 4:2:0 output reads the display's state itself: no RGB scan-out.
    [[nodiscard]] bool wantsPixels() const override;
    void frameCompleted(const machine::Frame& frame) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace retrace::host::record
