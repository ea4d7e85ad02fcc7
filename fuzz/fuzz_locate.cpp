// Finding images in arbitrary bytes: the finder, and reading a bundle's trailer both from
// memory and from a file's end. Every start found must hold a whole image inside the bytes.
// The first input byte lets small inputs stand for files of an image's size and more: bit 0
// puts an image's length of zeros before the rest, bit 1 after it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/authoring/locate.hpp"
#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_input.hpp"
#include "player/content/content_image.hpp"

namespace {

using retrace::player::content::kImageSize;

// A file under /tmp (one per process) holding the input, for the readers that take a path.
const std::string& scratchPath() {
    static const std::string path = [] {
        std::string p = "/tmp/fuzz_locate." + std::to_string(::getpid());
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
    if (inputSize == 0) return 0;
    std::vector<std::uint8_t> file;
    if ((input[0] & 1) != 0) file.resize(kImageSize);
    file.insert(file.end(), input + 1, input + inputSize);
    if ((input[0] & 2) != 0) file.resize(file.size() + kImageSize);
    const std::uint8_t* data = file.data();
    const std::size_t size = file.size();
    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto start : retrace::host::authoring::findImages(bytes)) {
        if (start + kImageSize > size) std::abort();
    }
    const auto image = retrace::host::bundledImage(bytes);
    if (image && image->size() != kImageSize) std::abort();
    const auto bare = retrace::host::withoutBundle(bytes);
    if (bare.size() > size) std::abort();

    // The file readers: a bundle read from the end, and an image found anywhere.
    if (std::FILE* f = std::fopen(scratchPath().c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
        const auto fromFile = retrace::host::readBundledImage(scratchPath());
        if (fromFile.has_value() != image.has_value()) std::abort();
        try {
            const auto loaded = retrace::host::resolveImage(scratchPath());
            if (loaded.bytes.size() != kImageSize) std::abort();
        } catch (const retrace::host::InputError&) {
        }
    }
    return 0;
}
