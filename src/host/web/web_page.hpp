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

// Text for HTML (element content or a quoted attribute), where a name may hold markup.
std::string escapeHtml(std::string_view text);

// The start of a page of ours through <body>: the licence comment, UTF-8, the viewport, the
// title (plain text), `head` (more of the head, as markup) and the body's class (none if empty).
std::string pageStart(std::string_view title, std::string_view head, std::string_view bodyClass = {});

// The single HTML file: the module, the wasm, the image and its poster (PNG bytes; empty:
// none) inlined; `title` is plain text, and so is `notice`, a line the player shows over the
// picture (empty: none).
std::string singleWebPage(std::span<const std::uint8_t, player::content::kImageSize> image,
                          const WebPlayerFiles& player, std::string_view title, std::string_view notice = {},
                          std::span<const std::uint8_t> poster = {});

// What the page says of an image that breaks the limits the player relies on (it may then show
// nothing, or not as meant): one line with the first broken limit. Empty for an image in limits.
std::string limitsNotice(std::span<const std::uint8_t, player::content::kImageSize> image);

// The Content-Security-Policy a site folder's pages need: their own files, and compiling the
// player's WebAssembly.
inline constexpr std::string_view kSitePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data:";

// The Content-Security-Policy the single HTML file needs: its inline script and style by their
// SHA-256, compiling WebAssembly, and the poster as a data: URL.
std::string singlePagePolicy(std::string_view page);

struct WrittenPage {
    std::string notice;  // the limitsNotice the page shows; empty for an image in limits
    std::string policy;  // the Content-Security-Policy the page needs
};

// Writes the page for `image`: a folder (an existing one, or a name ending in "/") gets
// index.html, page.css, retrace.js, retrace.wasm, intro.img and poster.png, as a new folder
// swapped in whole, and only over a folder that holds nothing but an earlier site of ours; any
// other name gets the single HTML file, written whole. The poster, shown until the show starts
// and named for link previews, is frame `posterFrame` of the recording, or the picture alone.
// An output that is one of `inputs` is refused. An image that breaks limits gets its
// limitsNotice on the page. Throws InputError.
WrittenPage writeWebPage(std::span<const std::uint8_t, player::content::kImageSize> image, std::string_view title,
                         const std::filesystem::path& output, std::span<const std::filesystem::path> inputs = {},
                         std::optional<std::uint64_t> posterFrame = std::nullopt);

}  // namespace retrace::host
