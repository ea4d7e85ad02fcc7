// retrace check: every limit an intro must keep; one line per limit broken.
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/source_options.hpp"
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
    bool strict = false;  // warnings fail too
    host::authoring::PackOptions sources;
};

int check(const CheckArgs& args) {
    const std::string& file = args.file;
    host::authoring::PackedSources packed;
    std::string where = file;
    std::error_code ec;
    const bool sources = std::filesystem::is_directory(file, ec);
    if (sources) {
        packed = host::authoring::packSourcesWithPlaces(file, args.sources);
    } else {
        auto found = host::resolveImage(file, {}, args.sources);
        where = found.where();
        packed.image = std::move(found.bytes);
    }
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(packed.image.data(), packed.image.size());
    // A broken limit is one the player relies on; a warning is an intro that keeps them all but
    // will not show as it looks (the band below the screen, a character without a glyph).
    std::vector<host::authoring::Finding> broken;
    std::vector<std::string> warnings = packed.warnings;
    for (auto& finding : host::authoring::checkImage(image)) {
        if (!finding.shows) {
            broken.push_back(std::move(finding));
        } else if (!sources) {  // sources say it in their own terms, among packed.warnings
            warnings.push_back(fmt::format("{}: {}", where, host::authoring::formatFinding(finding)));
        }
    }
    const bool ok = broken.empty() && (!args.strict || warnings.empty());
    if (args.json) {
        printJsonLine({{"input", where},
                       {"ok", ok},
                       {"findings", host::authoring::findingsJson(broken, packed.scriptFile, packed.scriptPlaces)},
                       {"warnings", warnings}});
        return ok ? 0 : 1;
    }
    if (sources) {
        // Sources are checked in their own terms: the setting's line, the script's place.
        for (const auto& line : packed.brokenLimits) fmt::print("{}\n", line);
    } else {
        for (const auto& finding : broken) fmt::print("{}: {}\n", where, host::authoring::formatFinding(finding));
    }
    for (const auto& line : warnings) fmt::print("warning: {}\n", line);
    if (broken.empty()) {
        fmt::print("{}: every limit kept{}\n", where,
                   warnings.empty() ? std::string()
                                    : fmt::format(", {} warning{}", warnings.size(), warnings.size() == 1 ? "" : "s"));
    }
    return ok ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on (exit 1 when one is broken), and warn of "
                 "what keeps them but will not show as it looks (the band below the screen, a character without a "
                 "glyph, a font in another palette)");
    cmd->add_option("FILE", args->file, kImageInputHelp)
        ->required()
        ->check(nonEmptyName());
    cmd->add_flag("--json", args->json, "One JSON object on one line instead (fields: docs/json.md)");
    cmd->add_flag("--strict", args->strict, "Exit 1 for warnings too");
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return check(*args); }};
}

}  // namespace retrace::cli
