#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "machine/palettes.hpp"
#include "machine/vga.hpp"

namespace retrace::machine {
namespace {

TEST(Dac, IndexMovesOnAfterEveryThirdByteAndWrapsFrom255To0) {
    Machine pc;
    pc.out(0x3C8, 254);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const auto b : bytes) pc.out(0x3C9, b);
    const auto& dac = pc.vga().dac();
    EXPECT_EQ(dac[254 * 3], 1);
    EXPECT_EQ(dac[254 * 3 + 2], 3);
    EXPECT_EQ(dac[255 * 3], 4);
    EXPECT_EQ(dac[0], 7);
    EXPECT_EQ(dac[2], 9);
    // The tenth byte waits for two more before it completes register 1.
    EXPECT_EQ(pc.vga().dacWriteIndex(), 1);
    EXPECT_EQ(dac[3], 0);
}

TEST(Dac, ValuesAreTakenModulo64) {
    Machine pc;
    pc.out(0x3C8, 7);
    for (const std::uint8_t b : {64, 65, 255}) pc.out(0x3C9, b);
    EXPECT_EQ(pc.vga().dac()[21], 0);
    EXPECT_EQ(pc.vga().dac()[22], 1);
    EXPECT_EQ(pc.vga().dac()[23], 63);
}

TEST(Palettes, DefaultTextAndGraphicsEntries) {
    const auto& text = defaultTextPalette();
    // Entry 20: bits 2 and 4: red 42, green 21, blue 0 (the brown of text colour 6).
    EXPECT_EQ(text[60], 42);
    EXPECT_EQ(text[61], 21);
    EXPECT_EQ(text[62], 0);
    EXPECT_EQ(text[63 * 3], 63);
    EXPECT_EQ(text[64 * 3], 0);

    const auto& g = defaultGraphicsPalette();
    EXPECT_EQ(g[6 * 3 + 1], 21);  // colour 6 = text entry 20
    EXPECT_EQ(g[31 * 3], 63);      // last grey
    EXPECT_EQ(g[17 * 3], 5);
    // First hue block (63, 0): levels 0, 16, 31, 47, 63.
    EXPECT_EQ((std::vector<int>{g[33 * 3], g[34 * 3], g[35 * 3], g[36 * 3]}), (std::vector<int>{16, 31, 47, 63}));
    // Block (16, 11): levels 11, 12, 13, 15, 16; entry 32 + 8 * 24 + 1 has red L1.
    EXPECT_EQ(g[(32 + 8 * 24 + 1) * 3], 12);
    EXPECT_EQ(g[(32 + 8 * 24 + 3) * 3], 15);
    EXPECT_EQ(g[248 * 3], 0);
    EXPECT_EQ(g[255 * 3 + 2], 0);
}

std::uint16_t writeSplitLikeThePlayer(Machine& pc, std::uint16_t value) {
    pc.out(0x3D4, 0x18);
    pc.out(0x3D5, static_cast<std::uint8_t>(value));
    pc.out(0x3D4, 0x07);
    pc.out(0x3D5, static_cast<std::uint8_t>((pc.in(0x3D5) & ~0x10) | ((value >> 8) & 1) << 4));
    pc.out(0x3D4, 0x09);
    pc.out(0x3D5, static_cast<std::uint8_t>(pc.in(0x3D5) & ~0x40));
    return pc.vga().lineCompare();
}

TEST(Crtc, LineCompareSpansThreeRegistersAndTheOtherBitsStay) {
    Machine pc;
    Regs r;
    r.ax = 0x0013;
    pc.interrupt(0x10, r);
    EXPECT_EQ(pc.vga().lineCompare(), 0x3FF);
    EXPECT_EQ(writeSplitLikeThePlayer(pc, 0x155), 0x155);
    EXPECT_EQ(pc.vga().crtcRegister(0x07), 0x1F);  // bit 4 kept set (bit 8 of 155h)
    EXPECT_EQ(pc.vga().crtcRegister(0x09), 0x01);  // only bit 6 cleared
    EXPECT_EQ(writeSplitLikeThePlayer(pc, 600), 88);
    EXPECT_EQ(pc.vga().crtcRegister(0x07), 0x0F);
    EXPECT_EQ(writeSplitLikeThePlayer(pc, 400), 400);
}

TEST(Crtc, StartAddressIsTakenUpOnlyAtTheNextRetrace) {
    Machine pc;
    pc.outw(0x3D4, 0x7F0C);
    pc.outw(0x3D4, 0xFF0D);
    EXPECT_EQ(pc.vga().startAddress(), 0x7FFF);
    EXPECT_EQ(pc.vga().latchedStartAddress(), 0);
    pc.in(0x3DA);  // the display period ends: the retrace begins
    EXPECT_EQ(pc.vga().latchedStartAddress(), 0x7FFF);
}

// Reads back from each completed frame's pixels which 320-byte row of video memory every scan
// line shows: byte i of video memory holds colour (i / 320) mod 256, and DAC entry c is
// (c mod 64, c / 64, 0), a colour of its own.
class RowsShown final : public FrameSink {
public:
    void frameCompleted(const Frame& frame) override {
        std::vector<int> rows;
        for (std::size_t y = 0; y < 400; ++y) {
            const std::uint8_t* px = frame.rgb + y * 640 * 3;
            rows.push_back(px[0] >> 2 | (px[1] >> 2) << 6);
        }
        frames.push_back(rows);
    }
    std::vector<std::vector<int>> frames;

    static void prepare(Machine& pc) {
        Regs r;
        r.ax = 0x0013;
        pc.interrupt(0x10, r);
        auto memory = pc.vga().videoMemory();
        for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i / 320);
        for (int c = 0; c < 256; ++c) pc.vga().setDacRegister(std::uint8_t(c), std::uint8_t(c % 64), std::uint8_t(c / 64), 0);
    }
};

void waitRetrace(Machine& pc) {
    while (pc.in(0x3DA) & 8) {
    }
    while (!(pc.in(0x3DA) & 8)) {
    }
}

void setStart(Machine& pc, std::uint16_t start) {
    pc.outw(0x3D4, static_cast<std::uint16_t>((start & 0xFF00) | 0x0C));
    pc.outw(0x3D4, static_cast<std::uint16_t>(start << 8 | 0x0D));
}

// A frame is built from the start address latched when its first retrace began and from the
// line compare as it stands when it is completed: a start address written within a frame shows
// only in the next one, a line compare in the same one.
TEST(Crtc, AFrameShowsTheStartAddressLatchedAtItsFirstRetraceAndTheLineCompareAtItsLast) {
    RowsShown rows;
    Machine pc(MachineHost{nullptr, &rows, nullptr, nullptr});
    RowsShown::prepare(pc);
    setStart(pc, 10 * 80);  // row 10 (the start address counts 4-byte units)
    waitRetrace(pc);        // retrace 0 latches row 10
    setStart(pc, 20 * 80);
    writeSplitLikeThePlayer(pc, 100);
    waitRetrace(pc);  // completes frame 0
    waitRetrace(pc);  // frame 1
    ASSERT_EQ(rows.frames.size(), 2u);
    const std::vector<std::pair<int, int>> frame0 = {{0, 10}, {1, 10}, {2, 11}, {100, 60}, {101, 0}, {102, 0}, {103, 1}, {399, 149}};
    const std::vector<std::pair<int, int>> frame1 = {{0, 20}, {100, 70}, {101, 0}, {399, 149}};
    for (const auto& [line, row] : frame0) EXPECT_EQ(rows.frames[0][std::size_t(line)], row) << "frame 0, scan line " << line;
    for (const auto& [line, row] : frame1) EXPECT_EQ(rows.frames[1][std::size_t(line)], row) << "frame 1, scan line " << line;
}

// The blank start shows video memory that nothing writes in mode 13h: the mode set has cleared
// it, whatever was there before, so the whole display shows colour 0.
TEST(Crtc, BlankStartShowsColourZeroWhateverTheMemoryHeldBeforeTheModeSet) {
    RowsShown rows;
    Machine pc(MachineHost{nullptr, &rows, nullptr, nullptr});
    std::ranges::fill(pc.vga().videoMemory(), std::uint8_t{0xAB});
    Regs r;
    r.ax = 0x0013;
    pc.interrupt(0x10, r);
    waitRetrace(pc);
    setStart(pc, 0x7FFF);
    waitRetrace(pc);
    waitRetrace(pc);
    ASSERT_EQ(rows.frames.size(), 2u);
    EXPECT_EQ(rows.frames[1], std::vector<int>(400, 0));
}

// Lines above the split show the blank start's memory (colour 250, red here); lines below
// show graphics memory rows, each marked in column 0 with its row number as colour.
class SplitScanOut : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(SplitScanOut, LinesAboveAndBelowTheSplit) {
    Vga vga;
    vga.setMode(Vga::kModeGraphics, true);
    for (int row = 0; row < 200; ++row) vga.videoMemory()[std::size_t(row) * 320] = static_cast<std::uint8_t>(row);
    for (std::size_t i = 0; i < 64000; ++i) vga.videoMemory()[(4 * 0x7FFF + i) % Vga::kVideoMemorySize] = 250;
    vga.setDacRegister(250, 63, 0, 0);
    for (int c = 0; c < 200; ++c) vga.setDacRegister(static_cast<std::uint8_t>(c), 0, static_cast<std::uint8_t>(c / 4), static_cast<std::uint8_t>(c % 64));
    vga.writeCrtcIndex(0x0C);
    vga.writeCrtcData(0x7F);
    vga.writeCrtcIndex(0x0D);
    vga.writeCrtcData(0xFF);
    vga.latchStartAddress();
    const std::uint16_t lc = GetParam();
    vga.writeCrtcIndex(0x18);
    vga.writeCrtcData(static_cast<std::uint8_t>(lc));
    vga.writeCrtcIndex(0x07);
    vga.writeCrtcData(static_cast<std::uint8_t>((vga.readCrtcData() & ~0x10) | ((lc >> 8) & 1) << 4));
    vga.writeCrtcIndex(0x09);
    vga.writeCrtcData(static_cast<std::uint8_t>(vga.readCrtcData() & ~0x40));
    const std::uint16_t effective = lc % 512;
    ASSERT_EQ(vga.lineCompare(), effective);

    std::vector<std::uint8_t> rgb(Vga::kFrameBytes + 8);
    vga.scanOut(rgb.data(), 0);
    for (int y = 0; y < 400; ++y) {
        const std::uint8_t* px = &rgb[std::size_t(y) * 640 * 3];
        if (y <= effective) {
            EXPECT_EQ(px[0], 255) << "scan line " << y << " should show the start address's memory";
        } else {
            const int row = (y - effective - 1) / 2;
            const std::uint8_t expectG = static_cast<std::uint8_t>(((row / 4) << 2) | ((row / 4) >> 4));
            const std::uint8_t expectB = static_cast<std::uint8_t>(((row % 64) << 2) | ((row % 64) >> 4));
            EXPECT_EQ(px[0], 0) << "scan line " << y;
            EXPECT_EQ(px[1], expectG) << "scan line " << y;
            EXPECT_EQ(px[2], expectB) << "scan line " << y;
            // Pixels are doubled across.
            EXPECT_EQ(px[3], px[0]);
            EXPECT_EQ(px[5], px[2]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineCompare, SplitScanOut, ::testing::Values(0, 1, 399, 400, 600));

TEST(TextScanOut, AttributesColoursAndBlink) {
    Vga vga;
    auto text = vga.textMemory();
    text[0] = 0xDB;  // full block
    text[1] = 0x1E;  // yellow on blue
    text[2] = 0xDB;
    text[3] = 0x9E;  // the same, blinking
    std::vector<std::uint8_t> rgb(Vga::kFrameBytes + 8);
    vga.scanOut(rgb.data(), 0);
    // Yellow is text colour 14 -> DAC 62: (63, 63, 21) -> (255, 255, 85).
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 85);
    EXPECT_EQ(rgb[8 * 3 + 0], 255);  // blinking cell shows its foreground in frames 0..15
    vga.scanOut(rgb.data(), 16);
    EXPECT_EQ(rgb[8 * 3 + 0], 0);  // ... and its background (blue) in frames 16..31
    EXPECT_EQ(rgb[8 * 3 + 2], 170);
    EXPECT_EQ(rgb[0], 255);
}

// Text colours are shown through the DAC as it stands, as the start fade needs: a text colour c
// shows DAC entry P[c] of the attribute controller's mapping, whatever that entry holds.
TEST(TextScanOut, ColoursComeFromTheDacEntriesTheyMapTo) {
    Vga vga;
    auto text = vga.textMemory();
    text[0] = 0xDB;  // full block
    text[1] = 0x1E;  // yellow (colour 14, DAC 62) on blue (colour 1, DAC 1)
    vga.setDacRegister(62, 10, 20, 30);
    vga.setDacRegister(1, 63, 32, 1);
    vga.setDacRegister(14, 5, 5, 5);  // not what colour 14 shows
    std::vector<std::uint8_t> rgb(Vga::kFrameBytes + 8);
    vga.scanOut(rgb.data(), 0);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{40, 81, 121}));
    const std::uint8_t* space = &rgb[8 * 3];  // the next cell: a blank on black (colour 0, DAC 0)
    EXPECT_EQ((std::vector<int>{space[0], space[1], space[2]}), (std::vector<int>{0, 0, 0}));
    vga.textMemory()[3] = 0x10;  // blue background
    vga.scanOut(rgb.data(), 0);
    EXPECT_EQ((std::vector<int>{space[0], space[1], space[2]}), (std::vector<int>{255, 130, 4}));
}

// The canvas's RGBA scan-out shows what the RGB24 scan-out shows, pixel for pixel, with alpha
// 255: graphics with a split and a start address near the end of memory (the wrapping path),
// and text with a blinking cell in both blink phases.
struct RgbaCase {
    const char* name;
    bool text;
    std::uint64_t frame;
};

class RgbaScanOut : public ::testing::TestWithParam<RgbaCase> {};

TEST_P(RgbaScanOut, EqualsRgbWithOpaqueAlpha) {
    Vga vga;
    if (GetParam().text) {
        for (std::size_t i = 0; i < 4000; ++i) vga.textMemory()[i] = static_cast<std::uint8_t>(i * 37 + i / 160);
    } else {
        vga.setMode(Vga::kModeGraphics, true);
        for (std::size_t i = 0; i < Vga::kVideoMemorySize; ++i) vga.videoMemory()[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        for (int c = 0; c < 256; ++c) {
            vga.setDacRegister(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c / 4),
                               static_cast<std::uint8_t>(63 - c % 64));
        }
        vga.writeCrtcIndex(0x0C);
        vga.writeCrtcData(0xFF);  // start FF00h: the top rows wrap around the end of memory
        vga.latchStartAddress();
        vga.writeCrtcIndex(0x18);
        vga.writeCrtcData(151);  // split after scan line 151, an odd line
    }
    std::vector<std::uint8_t> rgb(Vga::kFrameBytes + 8);
    std::vector<std::uint8_t> rgba(Vga::kFrameRgbaBytes, 0);
    vga.scanOut(rgb.data(), GetParam().frame);
    vga.scanOutRgba(rgba.data(), GetParam().frame);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < 640 * 400; ++p) {
        const bool same = rgba[4 * p] == rgb[3 * p] && rgba[4 * p + 1] == rgb[3 * p + 1] &&
                          rgba[4 * p + 2] == rgb[3 * p + 2] && rgba[4 * p + 3] == 255;
        if (!same && mismatches++ == 0) ADD_FAILURE() << "first difference at pixel " << p;
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(States, RgbaScanOut,
                         ::testing::Values(RgbaCase{"GraphicsSplitAndWrap", false, 0}, RgbaCase{"TextBlinkOn", true, 0},
                                           RgbaCase{"TextBlinkOff", true, 16}),
                         [](const ::testing::TestParamInfo<RgbaCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace retrace::machine
