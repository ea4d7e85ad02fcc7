// retrace check: every limit an intro must keep; one line per limit broken.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/json_lines.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/facts.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/input/image_input.hpp"

namespace retrace::cli {
namespace {

struct CheckArgs {
    std::string file;
    bool json = false;
};

int check(const CheckArgs& args) {
    const std::string& file = args.file;
    host::authoring::PackedSources packed;
    std::string where = file;
    std::error_code ec;
    const bool sources = std::filesystem::is_directory(file, ec);
    if (sources) {
        packed = host::authoring::packSourcesWithPlaces(file);
    } else {
        auto found = host::resolveImage(file);
        where = found.where();
        packed.image = std::move(found.bytes);
    }
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(packed.image.data(), packed.image.size());
    const auto findings = host::authoring::checkImage(image);
    if (args.json) {
        const bool ok = findings.empty() && packed.warnings.empty();
        printJsonLine({{"input", where},
                       {"ok", ok},
                       {"findings", host::authoring::findingsJson(findings, packed.scriptFile, packed.scriptPlaces)},
                       {"warnings", packed.warnings}});
        return ok ? 0 : 1;
    }
    std::size_t count = 0;
    if (sources) {
        // Sources are checked in their own terms: the setting's line, the script's place.
        for (const auto& line : packed.brokenLimits) fmt::print("{}\n", line);
        for (const auto& line : packed.warnings) fmt::print("{}\n", line);
        count = packed.brokenLimits.size() + packed.warnings.size();
    } else {
        for (const auto& finding : findings) fmt::print("{}: {}\n", where, host::authoring::formatFinding(finding));
        count = findings.size();
    }
    if (count == 0) fmt::print("{}: every limit kept\n", where);
    return count == 0 ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on, and for sources that will not show as "
                 "they look; exit 1 when one is broken");
    cmd->add_option("FILE", args->file, std::string(kImageInputHelp) + ", or an intro's source folder")
        ->required()
        ->check(nonEmptyName());
    cmd->add_flag("--json", args->json, "One JSON object on one line instead (fields: docs/json.md)");
    return {cmd, [args] { return check(*args); }};
}

}  // namespace retrace::cli
