/*
 * Opens libavutil, libavcodec and libavformat at run time by their versioned sonames and binds
 * every function in the list to a pointer of one Ffmpeg table. The load runs once, on the first
 * ffmpeg() call, and its outcome is kept: later calls return the same table or throw the same
 * error.
 */
#include "host/record/ffmpeg_library.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "host/common/dynamic_library.hpp"
#include "host/common/errors.hpp"

namespace retrace::host::record {
namespace {

#define RETRACE_STRINGIFY_VALUE(x) #x
// Two levels, so a version macro expands to its number before # turns it into a string.
#define RETRACE_STRINGIFY(x) RETRACE_STRINGIFY_VALUE(x)
// The sonames and packages of the major versions the headers describe: another major version
// has other structures, so only these will do.
constexpr const char* kFormatFile = "libavformat.so." RETRACE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodecFile = "libavcodec.so." RETRACE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kUtilFile = "libavutil.so." RETRACE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kPackages = "libavformat" RETRACE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)  //
    " libavcodec" RETRACE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)                                  //
    " libavutil" RETRACE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

struct Loaded {
    Ffmpeg functions;
    std::string error;  // why not, when not
};

// Stops at the first library that cannot be opened or function that cannot be bound, leaving the
// error set and the table partly filled; an empty error means every pointer was bound.
Loaded load() {
    Loaded loaded;
    std::array<void*, 3> libraries{};
    // Opened util, codec, format; the first that fails ends the load, and its reason becomes the
    // error.
    const std::array<const char*, 3> files{kUtilFile, kCodecFile, kFormatFile};
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string why;
        libraries[i] = openLibrary("ffmpeg", {files[i]}, why);
        if (libraries[i] == nullptr) {
            loaded.error = why;
            return loaded;
        }
    }
#define RETRACE_FFMPEG_RESOLVE(name)                                                                                   \
    if (!bindSymbol(loaded.functions.name, {libraries[0], libraries[1], libraries[2]}, #name)) {                       \
        loaded.error = "they have no " #name;                                                                          \
        return loaded;                                                                                                 \
    }
    RETRACE_FFMPEG_FUNCTIONS(RETRACE_FFMPEG_RESOLVE)
#undef RETRACE_FFMPEG_RESOLVE
    return loaded;
}

}  // namespace

const char* ffmpegPackages() { return kPackages; }

const Ffmpeg& ffmpeg() {
    // A function-local static is initialised once, even when first calls race, so a failed load is
    // never retried.
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        throw InputError(fmt::format("record: MP4, Matroska and WebM need FFmpeg's libraries, which cannot be loaded "
                                     "({}): install the Debian packages {}",
                                     loaded.error, kPackages));
    }
    return loaded.functions;
}

}  // namespace retrace::host::record
