// retrace check: every limit an intro must keep; one line per limit broken.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"

namespace retrace::cli {
namespace {

int check(const std::string& file) {
    // A source folder is packed first, so that findings about the script name their line.
    host::authoring::PackedSources packed;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        packed = host::authoring::packSourcesWithPlaces(file);
    } else {
        packed.image = host::authoring::loadImage(file).bytes;
    }
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(packed.image.data(), packed.image.size());
    const auto findings = host::authoring::checkImage(image);
    for (const auto& finding : findings) {
        const auto line = host::authoring::formatFinding(finding, packed.scriptFile, packed.scriptPlaces);
        fmt::print("{}{}\n", finding.scriptByte && !packed.scriptPlaces.empty() ? "" : file + ": ", line);
    }
    if (findings.empty()) fmt::print("{}: every limit kept\n", file);
    return findings.empty() ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on; exit 1 when one is broken");
    cmd->add_option("FILE", *file, "Content image, a file that carries one, or an intro's source folder")
        ->required()
        ->check(nonEmptyName());
    return {cmd, [file] { return check(*file); }};
}

}  // namespace retrace::cli
