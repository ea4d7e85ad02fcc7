// retrace check: every limit an intro must keep; one line per limit broken.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/facts.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/image_input.hpp"

namespace retrace::cli {
namespace {

struct CheckArgs {
    std::string file;
    bool json = false;
};

int check(const CheckArgs& args) {
    const std::string& file = args.file;
    // A source folder is packed first, so that findings about the script name their line.
    host::authoring::PackedSources packed;
    std::string where = file;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        packed = host::authoring::packSourcesWithPlaces(file);
    } else {
        auto found = host::resolveImage(file);
        where = found.where();
        packed.image = std::move(found.bytes);
    }
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(packed.image.data(), packed.image.size());
    const auto findings = host::authoring::checkImage(image);
    if (args.json) {
        printJsonLine({{"input", where},
                       {"ok", findings.empty()},
                       {"findings", host::authoring::findingsJson(findings, packed.scriptFile, packed.scriptPlaces)}});
        return findings.empty() ? 0 : 1;
    }
    for (const auto& finding : findings) {
        const auto line = host::authoring::formatFinding(finding, packed.scriptFile, packed.scriptPlaces);
        fmt::print("{}{}\n", finding.scriptByte && !packed.scriptPlaces.empty() ? "" : where + ": ", line);
    }
    if (findings.empty()) fmt::print("{}: every limit kept\n", where);
    return findings.empty() ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on; exit 1 when one is broken");
    cmd->add_option("FILE", args->file, std::string(kImageInputHelp) + ", or an intro's source folder")
        ->required()
        ->check(nonEmptyName());
    cmd->add_flag("--json", args->json, "One JSON object on one line instead (fields: docs/json.md)");
    return {cmd, [args] { return check(*args); }};
}

}  // namespace retrace::cli
