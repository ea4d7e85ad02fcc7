// Where a GIF's bytes go: its images by size, and the bytes of each second of play, to find
// the frames that cost the most before changing the coder.
//   build/bench/gif_frames FILE.gif
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

struct Image {
    std::uint64_t startCs;  // when it shows
    std::size_t bytes;      // its control block, descriptor, colour table and data
    int width, height;
};

// The images of a GIF, or an empty list with a message when it is not one.
std::vector<Image> readImages(const std::vector<std::uint8_t>& g) {
    std::vector<Image> images;
    std::size_t at = 13;
    if (g.size() < at || g[0] != 'G' || g[1] != 'I' || g[2] != 'F') return images;
    if (g[10] & 0x80) at += 3u << ((g[10] & 7) + 1);
    std::uint64_t clock = 0;
    int delay = 0;
    std::size_t controlAt = 0;  // where the control block of the next image began
    const auto skipBlocks = [&] {
        while (at < g.size() && g[at] != 0) at += g[at] + 1u;
        ++at;
    };
    while (at < g.size()) {
        const std::uint8_t introducer = g[at];
        if (introducer == 0x3B) break;
        if (introducer == 0x21 && at + 1 < g.size()) {
            const std::size_t begin = at;
            if (g[at + 1] == 0xF9 && at + 6 < g.size()) {
                delay = g[at + 4] | g[at + 5] << 8;
                controlAt = begin;
            }
            at += 2;
            skipBlocks();
        } else if (introducer == 0x2C && at + 10 < g.size()) {
            const std::size_t begin = controlAt != 0 ? controlAt : at;
            const int w = g[at + 5] | g[at + 6] << 8, h = g[at + 7] | g[at + 8] << 8;
            const std::uint8_t packed = g[at + 9];
            at += 10;
            if (packed & 0x80) at += 3u << ((packed & 7) + 1);
            ++at;  // minimum code size
            skipBlocks();
            images.push_back(Image{clock, at - begin, w, h});
            clock += static_cast<std::uint64_t>(delay);
            delay = 0;
            controlAt = 0;
        } else {
            std::fprintf(stderr, "gif_frames: unexpected byte %#x at %zu\n", introducer, at);
            break;
        }
    }
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gif_frames FILE.gif\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> g{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto images = readImages(g);
    if (images.empty()) {
        std::fprintf(stderr, "gif_frames: %s: no images\n", argv[1]);
        return 1;
    }
    std::map<std::size_t, std::pair<int, std::uint64_t>> bySize;  // KB: images, bytes
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> bySecond;  // bytes, pixels
    for (const auto& im : images) {
        auto& s = bySize[im.bytes / 1000];
        ++s.first, s.second += im.bytes;
        auto& t = bySecond[im.startCs / 100];
        t.first += im.bytes, t.second += static_cast<std::uint64_t>(im.width) * static_cast<std::uint64_t>(im.height);
    }
    std::printf("%zu images, %zu bytes, the last at %.2f s\n", images.size(), g.size(),
                static_cast<double>(images.back().startCs) / 100);
    std::printf("images by size:\n");
    for (const auto& [kb, s] : bySize) {
        std::printf("  %4zu-%4zu KB %6d images %8.2f MB\n", kb, kb + 1, s.first, static_cast<double>(s.second) / 1e6);
    }
    std::printf("by second of play:\n");
    for (const auto& [second, t] : bySecond) {
        std::printf("  %4llu s %8.3f MB %10llu pixels\n", static_cast<unsigned long long>(second),
                    static_cast<double>(t.first) / 1e6, static_cast<unsigned long long>(t.second));
    }
    return 0;
}
