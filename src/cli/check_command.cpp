// retrace check: every limit an intro must keep; one line per limit broken.
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "host/authoring/check.hpp"
#include "host/authoring/locate.hpp"

namespace retrace::cli {
namespace {

int check(const std::string& file) {
    const auto loaded = host::authoring::loadImage(file);
    const auto image = std::span<const std::uint8_t, player::content::kImageSize>(loaded.bytes.data(), loaded.bytes.size());
    const auto findings = host::authoring::checkImage(image);
    for (const auto& finding : findings) fmt::print("{}: {}\n", file, host::authoring::formatFinding(finding));
    if (findings.empty()) fmt::print("{}: every limit kept\n", file);
    return findings.empty() ? 0 : 1;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand(
        "check", "Check an intro against every limit the player relies on; exit 1 when one is broken");
    cmd->add_option("FILE", *file, "Content image, or a file that carries one")->required();
    return {cmd, [file] { return check(*file); }};
}

}  // namespace retrace::cli
