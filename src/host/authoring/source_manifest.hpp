// The manifest (intro.toml) of an intro's sources: reading its settings with errors at their
// place, writing them with comments, and the settings that belong to no other source file:
// the banner, the effects and the patches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "host/authoring/indexed_png.hpp"
#include "host/authoring/text_input.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

// A view of bytes that hold exactly one image.
player::content::ContentImage viewOf(std::vector<std::uint8_t>& bytes);

// ---------------------------------------------------------------- reading

class Manifest {
public:
    // Reads and parses the file; TOML errors name its line and column. Throws InputError.
    explicit Manifest(const std::filesystem::path& path);

    [[nodiscard]] const toml::table& root() const { return root_; }
    [[nodiscard]] const std::string& name() const { return file_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    [[noreturn]] void fail(const toml::node& n, std::string_view message) const;
    [[nodiscard]] TextPos place(const toml::node& n) const;

    // A sub-table; an empty one when missing.
    const toml::table& table(const toml::table& parent, std::string_view key) const;
    // Fails at the first key the notation does not give this section ("" for the top of the
    // file), naming the nearest known one.
    void knownKeys(const toml::table& t, std::string_view section) const;

    std::int64_t integer(const toml::node& n, std::int64_t min, std::int64_t max, std::string_view what) const;
    std::int64_t integer(const toml::table& t, std::string_view key, std::int64_t min, std::int64_t max,
                         std::int64_t fallback) const;
    std::string string(const toml::node& n, std::string_view what) const;
    // A string of characters U+0000..U+00FF taken as bytes.
    std::vector<std::uint8_t> latin1(const toml::node& n, std::size_t max, std::string_view what) const;
    // A file named in the table (key "file", or "script"), relative to the manifest's folder;
    // nullopt when the key is missing and the default file does not exist.
    std::optional<std::filesystem::path> file(const toml::table& t, std::string_view fallback) const;

private:
    std::string file_;
    std::filesystem::path folder_;
    std::string text_;
    toml::table root_;
};

// ---------------------------------------------------------------- writing

class ManifestWriter {
public:
    void comment(std::string_view text) { text_ += text; }
    void section(std::string_view header) {
        text_ += '\n';
        text_ += header;
        text_ += '\n';
    }
    // "key = value", the comment lined up after it.
    void line(std::string_view key, const std::string& value, std::string_view comment = {});
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

std::string tomlString(std::string_view utf8);
// Bytes as a string of the characters U+0000..U+00FF.
std::string latin1String(std::span<const std::uint8_t> bytes);
std::string hexBlock(std::span<const std::uint8_t> bytes);
std::string byteArray(std::span<const std::uint8_t> bytes, std::size_t perLine);
std::string wordArray(std::span<const std::uint16_t> words, std::size_t perLine);

// ---------------------------------------------------------------- source files

std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, std::string_view text);
// A 320x200 PNG. Throws InputError.
IndexedImage readBitmap(const std::filesystem::path& path);

// ---------------------------------------------------------------- banner and effects

void writeGeneral(ManifestWriter& out, const player::content::ContentImage& image);
// The names [effects] takes for "start", "intro" or "outro".
std::vector<std::string_view> effectNames(std::string_view key);
void readGeneral(const Manifest& m, const player::content::ContentImage& image);

struct Patch {
    std::string_view field;
    std::size_t at = 0;
    std::span<const std::uint8_t> bytes;
};
void writePatches(ManifestWriter& out, const std::vector<Patch>& patches);
void readPatches(const Manifest& m, std::vector<std::uint8_t>& bytes);

}  // namespace retrace::host::authoring
