/*
 * Builds an executable bundle. It finds the stand-alone player beside this executable or on its
 * installed path, checks that the player starts with the ELF magic, lets makeBundle append the
 * content image, and writes the result atomically.
 */
#include "host/output/bundle_writer.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>
#include <fmt/std.h>

#include "host/bundle/bundle.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "host/output/atomic_file.hpp"
#include "player/content/content_image.hpp"

#ifndef RETRACE_PLAYER_FROM_BINDIR
// Relative to the folder of the running executable; this default applies only when the build
// defines no other.
#define RETRACE_PLAYER_FROM_BINDIR "../libexec/retrace"
#endif

namespace retrace::host {
namespace {

constexpr char kPlayerName[] = "retrace-player";
constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7f, 'E', 'L', 'F'};

}  // namespace

std::filesystem::path bundlePlayer() {
    std::error_code ec;
    // On Linux, /proc/self/exe links to the running executable, so its folder is the real one even
    // when started through a link or PATH.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw InputError(fmt::format("bundle: cannot find this executable (/proc/self/exe: {})", ec.message()));
    const auto dir = self.parent_path();
    // Beside retrace in the build tree; under libexec once installed.
    const std::array candidates = {dir / kPlayerName, (dir / RETRACE_PLAYER_FROM_BINDIR / kPlayerName).lexically_normal()};
    for (const auto& candidate : candidates) {
        // The build-tree candidate wins over the installed one; a candidate whose check fails is
        // skipped like a missing one.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    throw InputError(fmt::format("bundle: the player to bundle is missing: neither {} nor {} exists (is retrace installed "
                                 "whole?)",
                                 candidates[0], candidates[1]));
}

void writeBundle(std::span<const std::uint8_t> image, const std::filesystem::path& out) {
    // The image must be exactly kImageSize bytes; a carrier that merely holds one is refused.
    if (image.size() != player::content::kImageSize) {
        throw InputError(fmt::format("bundle: not a content image: {} bytes", image.size()));
    }
    const auto playerPath = bundlePlayer();
    const auto player = readFile(playerPath);
    // Only the four magic bytes are checked.
    if (player.size() < kElfMagic.size() || !std::equal(kElfMagic.begin(), kElfMagic.end(), player.begin())) {
        throw InputError(fmt::format("bundle: {} is not an executable (no ELF header)", playerPath));
    }
    const auto bytes = makeBundle(player, image);
    // 0777 under a umask of 022 gives 0755; a replaced bundle keeps its old mode and owner.
    AtomicFile file(out, 0777);
    file.write(bytes);
    file.commit();
}

}  // namespace retrace::host
