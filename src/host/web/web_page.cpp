/*
 * Builds the web page of an intro in one of two forms: a single HTML file with the player module,
 * the wasm, the image and the poster inlined as base64, or a site folder of separate files.
 * writeWebPage first works out the limits notice, then refuses outputs that are also inputs and,
 * for a folder, any file under a site name that retrace did not write. It then either writes the
 * single page and derives its Content-Security-Policy from the SHA-256 of each inline script and
 * style, or fills a FolderSwap and commits it. kPageStyle is shared by three paths: it is inlined
 * in the single file, written as page.css in a folder, and used to recognise an earlier page.css.
 */
#include "host/web/web_page.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include <nettle/sha2.h>

#include <fmt/format.h>

#include "host/authoring/check.hpp"
#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/output/output_place.hpp"
#include "host/record/recording.hpp"
#include "version.hpp"

namespace retrace::host {
namespace {

constexpr std::string_view kImageName = "intro.img";
// What a site folder holds; an earlier site of ours may be replaced, nothing else.
constexpr std::string_view kPosterName = "poster.png";
constexpr std::string_view kPageStyleName = "page.css";
// These are the names writeWebPage writes into a folder, and the input check, refuseForeignFiles
// and the FolderSwap filter all walk this list. A name that is written but not listed here would
// escape all three.
constexpr std::array<std::string_view, 6> kSiteFiles = {"index.html", "retrace.js",  "retrace.wasm",
                                                        kImageName,   kPosterName, kPageStyleName};
// Every index.html retrace writes holds this element.
constexpr std::string_view kOurPage = "<retrace-player src=\"";

// Standard base64 with '=' padding. The output is ceil(n/3)*4 characters, and empty input gives an
// empty string. Example: the single byte FFh gives v = FF0000h, so the digits are 63 ('/') and
// FF0h & 63 = 48 ('w'), and the result is "/w==".
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes big-endian into 24 bits. k = 18, 12, 6, 0 then takes the four 6-bit
        // digits from high to low.
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
    }
    // One or two bytes are left over. Two bytes give three digits and one '=', and one byte gives
    // two digits and two '='.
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

// The page around the player: black, the player as large as fits at 4:3.
constexpr std::string_view kPageStyle =
    "html,body{margin:0;height:100%;background:#000}"
    "body{display:flex;align-items:center;justify-content:center}"
    "retrace-player{width:min(100vw,calc(100vh*4/3))}\n";

// The page's head: its style inline (the single file) or from page.css (a folder, whose pages
// then need no inline style); its poster named for link previews where it is a file of its own.
std::string pageHead(std::string_view title, std::string_view poster = {}) {
    // An empty poster selects the single-file form, where the style goes inline. A named poster
    // selects the folder form, which links page.css and names the poster for link previews.
    return pageStart(title,
                     poster.empty() ? fmt::format("<style>{}</style>\n", kPageStyle)
                                    : fmt::format("<meta property=\"og:image\" content=\"{}\">\n"
                                                  "<link rel=\"stylesheet\" href=\"{}\">\n",
                                                  poster, kPageStyleName));
}

// The hash must cover the exact bytes between the tags, which is why inlineContents returns
// untrimmed slices. A single changed character in an inline block invalidates its 'sha256-…'
// source.
std::string sha256Base64(std::string_view text) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return base64(digest);
}

// The contents of every element `tag` of the page (<script ...>...</script>), as written.
std::vector<std::string_view> inlineContents(std::string_view page, std::string_view tag) {
    // Scans for "<tag", then takes the first '>' after it and the next closing tag. The text
    // between them is the content. Example: "<style>a{}</style>" yields "a{}". An element without
    // '>' or a closing tag ends the scan, and the search resumes after each closing tag.
    std::vector<std::string_view> found;
    const std::string open = fmt::format("<{}", tag);
    const std::string close = fmt::format("</{}>", tag);
    for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
        const auto start = page.find('>', at);
        const auto end = page.find(close, start);
        if (start == std::string_view::npos || end == std::string_view::npos) break;
        found.push_back(page.substr(start + 1, end - start - 1));
        at = end + close.size();
    }
    return found;
}

// The bytes go through AtomicFile and take effect at commit, so the file is written whole.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

// Views the characters as bytes without copying them.
void writeFile(const std::filesystem::path& path, std::string_view text) {
    writeFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Refuses a file under one of the site's names that retrace did not write: each of ours is
// known by what it starts with or holds.
void refuseForeignFiles(const std::filesystem::path& folder) {
    // Absent names pass. Each present file is recognised from at most its first 64 KiB: index.html
    // must hold kOurPage, retrace.js must mention retrace-player, the wasm must start with its
    // "\0asm" magic, the poster with the PNG signature, and page.css with kPageStyle. intro.img
    // must be exactly kImageSize bytes.
    for (const auto file : kSiteFiles) {
        const auto path = folder / file;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // none (or unreadable: the swap says so)
        std::string head(64 * 1024, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // gcount trims the buffer to what was actually read, so a short file is compared at its
        // real length.
        head.resize(static_cast<std::size_t>(in.gcount()));
        // With an error code, file_size does not throw; on failure it returns -1 as uintmax_t,
        // which never equals kImageSize, so the file counts as foreign.
        std::error_code ec;
        const bool ours = file == "index.html"     ? head.find(kOurPage) != std::string::npos
                          : file == "retrace.js"   ? head.find("retrace-player") != std::string::npos
                          : file == "retrace.wasm" ? head.starts_with(std::string_view("\0asm", 4))
                          : file == kPosterName    ? head.starts_with("\x89PNG")
                          : file == kPageStyleName ? head.starts_with(kPageStyle)
                                                   : std::filesystem::file_size(path, ec) == player::content::kImageSize;
        if (!ours) {
            throw InputError(fmt::format("{}: a file retrace did not write; give a new or empty folder", path.string()));
        }
    }
}

// ' notice="..."', or nothing for no notice.
std::string noticeAttribute(std::string_view notice) {
    // The notice is plain text, so it is escaped for the double-quoted attribute.
    return notice.empty() ? std::string() : fmt::format(" notice=\"{}\"", escapeHtml(notice));
}

}  // namespace

// Replaces the five markup characters, which makes the result usable both as element content and
// in single- or double-quoted attributes. Example: "a<b" becomes "a&lt;b".
std::string escapeHtml(std::string_view text) {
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

// Only the title is escaped. `head` and `bodyClass` are inserted as they are, because callers pass
// them as markup.
std::string pageStart(std::string_view title, std::string_view head, std::string_view bodyClass) {
    return fmt::format(
        "<!doctype html>\n<!-- Played by retrace {}'s web player. {} -->\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>{}</title>\n{}"
        "</head>\n<body{}>\n",
        kVersion, kLicenceLine, escapeHtml(title), head,
        bodyClass.empty() ? std::string() : fmt::format(" class=\"{}\"", bodyClass));
}

// Must be computed from the finished page text. With default-src 'none', only the hashed inline
// blocks, WebAssembly compilation and data: images (the poster) are allowed. Example for one
// script and one style: "default-src 'none'; script-src 'sha256-X' 'wasm-unsafe-eval'; style-src
// 'sha256-Y'; img-src data:".
std::string singlePagePolicy(std::string_view page) {
    std::string scripts;
    for (const auto script : inlineContents(page, "script")) scripts += fmt::format(" 'sha256-{}'", sha256Base64(script));
    std::string styles;
    for (const auto style : inlineContents(page, "style")) styles += fmt::format(" 'sha256-{}'", sha256Base64(style));
    return fmt::format("default-src 'none'; script-src{} 'wasm-unsafe-eval'; style-src{}; img-src data:", scripts,
                       styles);
}

std::string limitsNotice(std::span<const std::uint8_t, player::content::kImageSize> image) {
    auto findings = authoring::checkImage(image);
    // Findings that still show are dropped, and only the rest count. Example: three remaining
    // findings give "breaks 3 limits … : <first> (retrace check lists all)".
    std::erase_if(findings, [](const authoring::Finding& f) { return f.shows; });  // in limits: no notice
    if (findings.empty()) return {};
    return fmt::format("this intro breaks {} limit{} of the player, so it may not show as meant: {}{}", findings.size(),
                       findings.size() == 1 ? "" : "s", authoring::formatFinding(findings.front()),
                       findings.size() == 1 ? "" : " (retrace check lists all)");
}

std::string singleWebPage(std::span<const std::uint8_t, player::content::kImageSize> image,
                          const WebPlayerFiles& player, std::string_view title, std::string_view notice,
                          std::span<const std::uint8_t> poster) {
    // Order matters here. The module text goes into the same script element ahead of the calls, so
    // setWasmSource and base64Bytes resolve in that script. The player starts only if it autoplays
    // once the image has loaded.
    std::string page = pageHead(title);
    const std::string posterAttribute =
        poster.empty() ? std::string() : fmt::format(" poster=\"data:image/png;base64,{}\"", base64(poster));
    page += fmt::format("<retrace-player id=\"intro\"{}{} autoplay></retrace-player>\n<script type=\"module\">\n",
                        posterAttribute, noticeAttribute(notice));
    page += player.module;
    page += fmt::format(
        "\nsetWasmSource(base64Bytes('{}'));\n"
        "const player = document.getElementById('intro');\n"
        "player.load(base64Bytes('{}')).then(() => {{ if (player.autoplays) player.start(); player.focus(); }}, () => {{}});\n"
        "</script>\n</body>\n</html>\n",
        base64(player.wasm), base64(image));
    return page;
}

WrittenPage writeWebPage(std::span<const std::uint8_t, player::content::kImageSize> image, std::string_view title,
                         const std::filesystem::path& output, std::span<const std::filesystem::path> inputs,
                         std::optional<std::uint64_t> posterFrame) {
    const std::string notice = limitsNotice(image);
    const std::string name = output.string();
    // "site/" counts as a folder even if it does not exist yet. Any other name that is not an
    // existing directory gets the single file.
    const bool folder = (!name.empty() && name.back() == '/') || std::filesystem::is_directory(output);
    if (folder) {
        // The old folder goes as a whole: none of its files may be an input, and each must be
        // one of ours (a page of the user's own under our name is theirs).
        for (const auto file : kSiteFiles) refuseInputAsOutput(output / file, inputs);
        refuseForeignFiles(output);
    } else {
        refuseInputAsOutput(output, inputs);
    }
    // Every check here runs before anything is written, for both forms. "</script" inside the
    // module would end the inline script early.
    const auto player = builtinWebPlayer();
    if (!player) {
        throw InputError(
            "web: this retrace was built without the web player (no wasm32 toolchain at build time: "
            "run scripts/install-deps and build again)");
    }
    if (player->module.find("</script") != std::string_view::npos) {
        throw InputError("web: the built-in retrace.js cannot be inlined (it holds \"</script\")");
    }
    // The poster is made for both forms: the single file uses it as a data: URL, and the folder
    // writes it as a file.
    const auto poster = record::posterPng(image, posterFrame);
    if (!folder) {
        const std::string page = singleWebPage(image, *player, title, notice, poster);
        writeFile(output, page);
        return {notice, singlePagePolicy(page)};
    }
    // The filter passes FolderSwap only the site's own names. The files are written into its
    // folder, and nothing is swapped in at output until commit.
    FolderSwap site(output, [](const std::string& file) { return std::ranges::find(kSiteFiles, file) != kSiteFiles.end(); });
    writeFile(site.folder() / "retrace.wasm", player->wasm);
    writeFile(site.folder() / "retrace.js", player->module);
    writeFile(site.folder() / kImageName, image);
    writeFile(site.folder() / kPosterName, poster);
    writeFile(site.folder() / kPageStyleName, kPageStyle);
    // Naming the poster selects the folder head, which has no inline style. This is why
    // kSitePolicy needs no style hashes: default-src 'self' covers page.css.
    std::string index = pageHead(title, kPosterName);
    index += fmt::format(
        "<script type=\"module\" src=\"retrace.js\"></script>\n"
        "<retrace-player src=\"{}\" poster=\"{}\"{} autoplay autofocus></retrace-player>\n</body>\n</html>\n",
        kImageName, kPosterName, noticeAttribute(notice));
    writeFile(site.folder() / "index.html", index);
    site.commit();
    return {notice, std::string(kSitePolicy)};
}

}  // namespace retrace::host
