// The sources' notation as lists: every setting of intro.toml and every tag of script.txt, with
// what it means. The readers take their known names from here, and the reference page
// (retrace-intro(5)) is written from the same lists, so the two cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host::authoring {

struct SettingNote {
    std::string_view section;  // "" for the top of the file; "font.glyphs" for a sub-table
    std::string_view key;
    std::string_view values;   // what it takes, with units
    std::string_view meaning;  // what it does, and its usual value
};
std::span<const SettingNote> manifestSettings();
// The names a section of the manifest accepts: its settings and its sub-tables ("" for the
// top: its settings and the sections).
std::vector<std::string_view> settingKeys(std::string_view section);

struct TagNote {
    std::string_view name;     // as the tag starts: "cycle"
    std::string_view form;     // as written: "{cycle FIRST END DELAY}"
    std::string_view bytes;    // what it writes
    std::string_view meaning;
};
std::span<const TagNote> scriptTags();
// "restart, faster, ... and {# comments}", for messages.
std::string scriptTagList();

// The reference page for artists, as Markdown or as a man page (roff).
std::string introReferenceMarkdown();
std::string introReferenceManPage(std::string_view version);

}  // namespace retrace::host::authoring
