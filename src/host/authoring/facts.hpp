// What an image holds as machine-readable facts under stable names, for info --json, check
// --json and scan --json (the schema is in docs/json.md). Names follow the image's own fields
// (introEffect, glyphWidth) where there is one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/authoring/check.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host::authoring {

using ImageSpan = std::span<const std::uint8_t, player::content::kImageSize>;

// The facts scan lists for each image: effects, glyph size, band, speed, first words, limits.
nlohmann::ordered_json imageFacts(ImageSpan image);
// imageFacts and the rest that info shows: tile orders, script text, exit text, end screen.
nlohmann::ordered_json imageDetails(ImageSpan image);
// The broken limits: where, value, limit, the script byte and its place in the source if known.
nlohmann::ordered_json findingsJson(std::span<const Finding> findings, std::string_view scriptFile,
                            std::span<const TextPos> scriptPlaces);

// The script's first drawable text up to the first restart, commands left out, runs of spaces
// made one, cut at a word's end within maxChars.
std::string firstWords(std::span<const std::uint8_t> script, std::size_t maxChars = 60);

}  // namespace retrace::host::authoring
