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
// index.html, retrace.js, retrace.wasm and intro.img; any other name gets the single HTML
// file. Every file is written whole or not at all. Throws InputError.
void writeWebPage(std::span<const std::uint8_t, player::content::kImageSize> image, std::string_view title,
                  const std::filesystem::path& output);

}  // namespace retrace::host
