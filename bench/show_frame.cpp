// One frame of the show's own work, without the retrace wait: the scroll step, the cycle
// step, the band copy to graphics memory and the cycle upload, at the band's largest size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "machine/machine.hpp"
#include "player/content/blank_image.hpp"
#include "player/content/content_image.hpp"
#include "player/palette/cycles.hpp"
#include "player/scroller/band.hpp"
#include "player/show.hpp"

namespace {

using namespace retrace;
namespace content = player::content;

// Glyphs 50 x 50: (320 + 50) * 50 = 18,500 bytes, the whole band buffer. Speed 1 moves the
// whole band every frame and fetches a glyph every 49th. cycles: how many cycles run, each
// over 12 colours, all rotating every frame.
class FrameRig {
public:
    explicit FrameRig(int cycles) {
        auto bytes = content::makeBlankImage();
        const content::ContentImage image(std::span<std::uint8_t, content::kImageSize>(bytes.data(), bytes.size()));
        namespace f = content::field;
        image.setWord(f::kGlyphWidth, 50);
        image.setWord(f::kGlyphHeight, 50);
        image.setWord(f::kBandScreenOffset, 320 * 120);
        image.setScrollSpeed(1);
        for (std::size_t i = 0; i < content::kFontSheetSize; ++i) image.fontSheet()[i] = static_cast<std::uint8_t>(i * 7);
        for (std::size_t i = 0; i < content::kPaletteSize; ++i) image.picturePalette()[i] = static_cast<std::uint8_t>(i % 64);
        for (int c = 0; c < 256; ++c) image.setWord(f::kGlyphOffsets + 2u * c, static_cast<std::uint16_t>((c % 6) * 50));
        std::vector<std::uint8_t> script;
        for (int i = 0; i < cycles; ++i)
            script.insert(script.end(), {0xFA, static_cast<std::uint8_t>(12 * i), static_cast<std::uint8_t>(12 * i + 12), 0});
        for (std::uint8_t c : {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D'}) script.push_back(c);
        for (int i = 0; i < cycles; ++i) script.push_back(0xFC);
        script.push_back('!');
        script.push_back(0xE7);
        std::ranges::copy(script, image.scrollScript().begin());

        player::loadProgram(pc_, std::span<const std::uint8_t, content::kImageSize>(bytes.data(), bytes.size()));
        auto* mem = pc_.memory({player::kImageSegment, 0}, content::kImageSize);
        show_.emplace(player::Show{pc_, content::ContentImage(std::span<std::uint8_t, content::kImageSize>(mem, content::kImageSize)),
                                   std::span<std::uint8_t, 0x10000>(pc_.memory({0xA000, 0}, 0x10000), 0x10000)});
        // What the main sequence sets before the first frame.
        auto& s = *show_;
        std::ranges::copy(s.image.picturePalette(), s.image.workingPalette().begin());
        std::ranges::fill(s.image.bandBuffer(), std::uint8_t{0});
        s.image.setPixelCount(50);
    }
    player::Show& show() { return *show_; }

private:
    machine::Machine pc_;
    std::optional<player::Show> show_;
};

void BM_ShowFrameWithoutWait(benchmark::State& state) {
    FrameRig rig(static_cast<int>(state.range(0)));
    auto& show = rig.show();
    for (auto _ : state) {
        player::scroller::scrollStep(show);
        player::palette::cycleStep(show);
        player::scroller::presentBand(show);
        benchmark::DoNotOptimize(show.graphics[320 * 120]);
    }
    state.counters["band_bytes"] = static_cast<double>(player::scroller::bandGeometry(show.image).length());
}
// No cycle, one cycle, and all 20 at once (their adds and drops come and go with the text).
BENCHMARK(BM_ShowFrameWithoutWait)->Arg(0)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
