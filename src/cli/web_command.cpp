// retrace web [IMAGE] -o intro.html|site/: the intro on a web page, played by the web player.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/commands.hpp"
#include "cli/record_options.hpp"
#include "cli/source_options.hpp"
#include "host/builtin/builtin_intro.hpp"
#include "host/input/image_input.hpp"
#include "host/output/output_place.hpp"
#include "host/web/web_page.hpp"

namespace retrace::cli {
namespace {

struct WebArgs {
    std::string file;  // empty: the built-in intro
    std::string out;
    std::optional<std::uint64_t> posterFrame;
    host::authoring::PackOptions sources;
};

int web(const WebArgs& args) {
    using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;
    if (args.file.empty()) {
        host::writeWebPage(host::builtinIntro(), "retrace", args.out, {}, args.posterFrame);
        return 0;
    }
    const auto found = host::resolveImage(args.file, {}, args.sources);
    const std::filesystem::path input = found.file;
    const auto title = fmt::format("retrace: {}", std::filesystem::path(found.where()).filename().string());
    const auto notice = host::writeWebPage(ImageSpan(found.bytes.data(), found.bytes.size()), title, args.out,
                                           std::span(&input, 1), args.posterFrame);
    if (!notice.empty()) fmt::print(stderr, "retrace: note: {}: {}; the page says so\n", found.where(), notice);
    return 0;
}

}  // namespace

Command addWebCommand(CLI::App& app) {
    auto args = std::make_shared<WebArgs>();
    auto* cmd = app.add_subcommand(
        "web",
        "The intro on a web page: one self-contained HTML file that plays from disk or any server, or, for an "
        "output folder (an existing one or a name ending in /), index.html, retrace.js, retrace.wasm, intro.img and "
        "poster.png");
    cmd->add_option("IMAGE", args->file, std::string(kImageInputHelp) + "; default: the built-in intro")
        ->check(nonEmptyName());
    cmd->add_option("-o,--output", args->out, "The HTML file, or a folder for a site")
        ->type_name(kPathType)
        ->required()->check(nonEmptyName());
    cmd->add_option("--poster-frame", args->posterFrame,
                    "The frame the page shows until the show starts, and names for link previews (default: the "
                    "intro's picture alone), as retrace shot --frame gives it")
        ->check(wholeNumber(0, kMaxFrames - 1));
    addSourceOptions(*cmd, args->sources);
    return {cmd, [args] { return web(*args); }};
}

}  // namespace retrace::cli
