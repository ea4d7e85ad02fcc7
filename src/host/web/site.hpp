// A collection as a static site (`retrace web COLLECTION -o site/`): index.html with a card
// for every intro (its picture, name, where it was found, first words, length, effects), a
// search over every intro's scroll text and end screen, sorting and keyboard navigation; and a
// page of its own for each intro under intro/NAME/ (the player, what info says as a table, the
// whole scroll text, the end screen as text, and downloads). Every link is relative and nothing
// is fetched from elsewhere, so the folder works from any static server.
//
// A second run into the same folder rewrites only what changed: retrace-site.json remembers
// what each intro's folder was made from, and a file is written only when its bytes differ.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input/image_input.hpp"

namespace retrace::host {

struct SiteIntro {
    FoundImage image;
    std::string where;  // where it was found, as the site shows it (relative to the collection)
    std::string name;   // the card's title
};

// A file of the collection that could not be read: listed on the index, not shown.
struct SiteUnreadable {
    std::string where;
    std::string message;
};

struct SiteOptions {
    std::string title = "retrace";           // the index's title
    std::optional<std::uint64_t> posterFrame;  // as for one intro's page; default the picture
    bool bundles = true;                       // a player that carries the intro, to download
    bool videos = false;                       // an MP4 of the show, to download and watch
    unsigned jobs = 1;
    // Called after each intro, from the thread that wrote it (calls never overlap).
    std::function<void(std::size_t done, std::size_t total, const std::string& where)> progress;
};

struct SiteReport {
    std::size_t intros = 0;
    std::size_t written = 0;    // intro folders written (new or changed)
    std::size_t unchanged = 0;  // intro folders left as they were
    std::size_t removed = 0;    // folders of intros no longer in the collection
    std::vector<std::string> notes;  // one line each: what the site shows other than asked
};

// The intro's folder name under intro/: its place in the collection in lower-case letters,
// digits and '-', at most 64 characters; the same place always gives the same name.
std::string siteSlug(std::string_view where);

// Writes or updates the site in `output`: a new or empty folder, or one that holds an earlier
// site of ours; anything else is refused before the work starts. Intros are written by
// options.jobs workers as they are added, so that a collection is read while it is written
// and only a few images are held at a time. Throws InputError.
class SiteWriter {
public:
    SiteWriter(const std::filesystem::path& output, SiteOptions options);
    SiteWriter(const SiteWriter&) = delete;
    SiteWriter& operator=(const SiteWriter&) = delete;
    ~SiteWriter();  // without finish(): stops the workers; the index is left as it was

    // Waits while the workers are busy; throws what a worker failed with.
    void add(SiteIntro intro);
    // Writes the index, the search, and what the next run needs; removes the folders of intros
    // no longer there. Throws InputError when no intro was added.
    SiteReport finish(const std::vector<SiteUnreadable>& unreadable);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace retrace::host
