#include "host/authoring/source_folder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/authoring/regions.hpp"
#include "host/authoring/source_end_screen.hpp"
#include "host/authoring/source_font.hpp"
#include "host/authoring/source_manifest.hpp"
#include "host/authoring/source_picture.hpp"
#include "host/authoring/source_script.hpp"
#include "host/errors.hpp"
#include "player/content/blank_image.hpp"

namespace retrace::host::authoring {
namespace {

using player::content::kImageSize;
namespace fs = std::filesystem;

std::string manifestText(std::vector<std::uint8_t>& bytes, const std::vector<Patch>& patches) {
    const auto image = viewOf(bytes);
    ManifestWriter out;
    out.comment("# An intro's sources. `retrace pack FOLDER -o IMAGE` makes the content image; settings left\n"
                "# out take the usual start values.\n");
    writeGeneral(out, image);
    writePictureSection(out, image);
    writeFontSection(out, image);
    writeScrollSection(out, image);
    writeEndScreenSection(out, image);
    writePatches(out, patches);
    return out.text();
}

}  // namespace

std::vector<std::uint8_t> packSources(const fs::path& folderOrManifest) {
    return packSourcesWithPlaces(folderOrManifest).image;
}

PackedSources packSourcesWithPlaces(const fs::path& folderOrManifest) {
    std::error_code ec;
    const bool isFolder = fs::is_directory(folderOrManifest, ec);
    const fs::path manifestPath = isFolder ? folderOrManifest / kManifestName : folderOrManifest;
    if (isFolder && !fs::exists(manifestPath, ec)) {
        throw InputError(fmt::format("{}: no {} in this folder", folderOrManifest.string(), kManifestName));
    }
    const Manifest m(manifestPath);
    m.knownKeys(m.root(), {"banner", "effects", "picture", "font", "scroll", "end-screen", "patch"}, "the manifest");

    auto bytes = player::content::makeBlankImage();
    const auto image = viewOf(bytes);
    readGeneral(m, image);
    readPicture(m, image);
    readFont(m, image);
    auto script = readScroll(m, image);
    readEndScreen(m, image);
    readPatches(m, bytes);

    PackedSources result;
    result.image = std::move(bytes);
    result.scriptFile = std::move(script.file);
    result.scriptPlaces = std::move(script.places);
    return result;
}

void unpackImage(std::span<const std::uint8_t, kImageSize> original, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw InputError(fmt::format("{}: cannot make the folder: {}", folder.string(), ec.message()));
    std::vector<std::uint8_t> bytes(original.begin(), original.end());
    const auto image = viewOf(bytes);
    writePictureFile(folder, image);
    writeFontFile(folder, image);
    writeScrollFile(folder, image);
    writeEndScreenFile(folder, image);

    const fs::path manifest = folder / kManifestName;
    writeText(manifest, manifestText(bytes, {}));
    auto packed = packSources(folder);
    std::vector<Patch> patches;
    for (std::size_t i = 0; i < kImageSize;) {
        if (packed[i] == bytes[i]) {
            ++i;
            continue;
        }
        const Region& region = regionAt(i);
        const std::size_t regionEnd = region.offset + region.size;
        std::size_t end = i + 1;
        // Runs a few equal bytes apart become one patch.
        for (std::size_t j = end; j < regionEnd && j < end + 8; ++j) {
            if (packed[j] != bytes[j]) end = j + 1;
        }
        while (end < regionEnd) {
            std::size_t next = end;
            while (next < regionEnd && next < end + 8 && packed[next] == bytes[next]) ++next;
            if (next >= regionEnd || next >= end + 8) break;
            end = next + 1;
        }
        patches.push_back(Patch{region.name, i - region.offset, std::span<const std::uint8_t>(bytes).subspan(i, end - i)});
        i = end;
    }
    if (!patches.empty()) {
        writeText(manifest, manifestText(bytes, patches));
        packed = packSources(folder);
    }
    if (packed != bytes) {
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(packed, bytes).in1 - packed.begin());
        throw InputError(fmt::format("{}: the sources written do not pack back to the image (first at {} byte {})",
                                     folder.string(), regionAt(at).name, at - regionAt(at).offset));
    }
}

}  // namespace retrace::host::authoring
