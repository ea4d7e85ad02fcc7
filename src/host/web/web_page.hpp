// Web pages of an intro (`retrace web`): one self-contained HTML file that plays it from disk
// or any static server, or a folder for a site that hosts many intros. The pages run the web
// player (retrace.wasm with its module retrace.js), which the build embeds in this program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "player/content/content_image.hpp"

namespace retrace::host {

struct WebPlayerFiles {
    std::span<const std::uint8_t> wasm;  // retrace.wasm
    std::string_view module;             // retrace.js, an ES module
};

// The web player built into this program; nullopt when it was built without the wasm32 toolchain.
std::optional<WebPlayerFiles> builtinWebPlayer();

// The single HTML file: the module, the wasm and the image inlined; `title` is plain text.
std::string singleWebPage(std::span<const std::uint8_t, player::content::kImageSize> image,
                          const WebPlayerFiles& player, std::string_view title);

// Writes the page for `image`: a folder (an existing one, or a name ending in "/") gets
// index.html, retrace.js, retrace.wasm and intro.img, as a new folder swapped in whole, and only
// over a folder that holds nothing but an earlier site of ours; any other name gets the single
// HTML file, written whole. An output that is one of `inputs` is refused. Throws InputError.
void writeWebPage(std::span<const std::uint8_t, player::content::kImageSize> image, std::string_view title,
                  const std::filesystem::path& output, std::span<const std::filesystem::path> inputs = {});

}  // namespace retrace::host
