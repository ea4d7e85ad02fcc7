/*
 * Writes the web page of an intro either as one HTML file with the player module, the wasm and the
 * image inlined as base64, or as a folder holding index.html, retrace.js, retrace.wasm and
 * intro.img. writeWebPage checks the built-in player first, chooses the form from the output name,
 * and writes each file through AtomicFile. For a folder it creates the directories and writes the
 * index last.
 */
#include "host/web_page.hpp"

#include <fmt/format.h>

#include "host/atomic_file.hpp"
#include "host/errors.hpp"
#include "version.hpp"

namespace retrace::host {
namespace {

constexpr std::string_view kImageName = "intro.img";

// Padded base64. Example: the bytes 00h 01h give v = 100h, so the digits are 0, 0 and 100h>>6 = 4,
// and the result is "AAE=".
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Text for HTML, where a file name may hold markup characters.
std::string escapeHtml(std::string_view text) {
    // Example: "x&y" becomes "x&amp;y". Both quote characters are escaped, so the result fits
    // either quoted attribute.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The page around the player: black, the player as large as fits at 4:3, focused to take keys.
std::string pageHead(std::string_view title) {
    // The doubled braces are fmt escapes that produce the CSS braces. Only the title is escaped.
    return fmt::format(
        "<!doctype html>\n<!-- Played by retrace {}'s web player. {} -->\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>{}</title>\n"
        "<style>html,body{{margin:0;height:100%;background:#000}}"
        "body{{display:flex;align-items:center;justify-content:center}}"
        "retrace-player{{width:min(100vw,calc(100vh*4/3))}}</style>\n</head>\n<body>\n",
        kVersion, kLicenceLine, escapeHtml(title));
}

// The write takes effect at commit, so each file is written whole.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
    writeFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::string singleWebPage(std::span<const std::uint8_t, player::content::kImageSize> image,
                          const WebPlayerFiles& player, std::string_view title) {
    // The module text comes first in the same script element, so the calls after it can use
    // setWasmSource and base64Bytes. The player starts as soon as the image has loaded.
    std::string page = pageHead(title);
    page += "<retrace-player id=\"intro\"></retrace-player>\n<script type=\"module\">\n";
    page += player.module;
    page += fmt::format(
        "\nsetWasmSource(base64Bytes('{}'));\n"
        "const player = document.getElementById('intro');\n"
        "player.load(base64Bytes('{}')).then(() => {{ player.start(); player.focus(); }}, () => {{}});\n"
        "</script>\n</body>\n</html>\n",
        base64(player.wasm), base64(image));
    return page;
}

void writeWebPage(std::span<const std::uint8_t, player::content::kImageSize> image, std::string_view title,
                  const std::filesystem::path& output) {
    // These checks come before any output is chosen or created, so a failure leaves the output
    // untouched.
    const auto player = builtinWebPlayer();
    if (!player) {
        throw InputError(
            "web: this retrace was built without the web player (no wasm32 toolchain at build time: "
            "run scripts/install-deps and build again)");
    }
    if (player->module.find("</script") != std::string_view::npos) {
        throw InputError("web: the built-in retrace.js cannot be inlined (it holds \"</script\")");
    }
    const std::string name = output.string();
    // A trailing '/' makes a folder even when none exists yet.
    const bool folder = (!name.empty() && name.back() == '/') || std::filesystem::is_directory(output);
    if (!folder) {
        writeFile(output, singleWebPage(image, *player, title));
        return;
    }
    // create_directories is given an error code so that a failure, such as a file already at that
    // name, becomes an InputError with the system's message instead of an exception from the
    // filesystem library.
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (error) throw InputError(fmt::format("{}: cannot create the folder: {}", name, error.message()));
    writeFile(output / "retrace.wasm", player->wasm);
    writeFile(output / "retrace.js", player->module);
    writeFile(output / kImageName, image);
    std::string index = pageHead(title);
    index += fmt::format(
        "<script type=\"module\" src=\"retrace.js\"></script>\n"
        "<retrace-player src=\"{}\" autofocus></retrace-player>\n</body>\n</html>\n",
        kImageName);
    // index.html is written after the files it references.
    writeFile(output / "index.html", index);
}

}  // namespace retrace::host
