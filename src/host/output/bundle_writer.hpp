// Writing bundles (see bundle.hpp): the stand-alone player, found beside retrace, with the
// image and its trailer appended. The player lives next to retrace in the build tree and in
// the package's libexec folder once installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace retrace::host {

// The stand-alone player this retrace bundles from. Throws InputError when it is not there.
std::filesystem::path bundlePlayer();
// Writes an executable bundle at out (mode 755, replaced atomically). Throws InputError.
void writeBundle(std::span<const std::uint8_t> image, const std::filesystem::path& out);

}  // namespace retrace::host
