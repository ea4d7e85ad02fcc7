// retrace check: every limit an intro must keep; one line per limit broken.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"

namespace retrace::cli {
namespace {

int check(const std::string& file) {
    std::error_code ec;
    std::size_t count = 0;
    if (std::filesystem::is_directory(file, ec)) {
        // Sources are checked in their own terms: the setting's line, the script's place.
        const auto packed = host::authoring::packSourcesWithPlaces(file);
        for (const auto& line : packed.brokenLimits) fmt::print("{}\n", line);
        for (const auto& line : packed.warnings) fmt::print("{}\n", line);
        count = packed.brokenLimits.size() + packed.warnings.size();
    } else {
        const auto image = host::authoring::loadImage(file).bytes;
        const auto findings = host::authoring::checkImage(
            std::span<const std::uint8_t, player::content::kImageSize>(image.data(), image.size()));
        for (const auto& finding : findings) fmt::print("{}: {}\n", file, host::authoring::formatFinding(finding));
        count = findings.size();
    }
    if (count == 0) fmt::print("{}: every limit kept\n", file);
    return count == 0 ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on, and for sources that will not show as "
                 "they look; exit 1 when one is broken");
    cmd->add_option("FILE", *file, "Content image, a file that carries one, or an intro's source folder")->required();
    return {cmd, [file] { return check(*file); }};
}

}  // namespace retrace::cli
