// Where a command's content image comes from. Every command that takes an image takes the same
// inputs, resolved here once:
//   FILE                  a content image, or any file that carries one (a DOS program, a bundle)
//   ARCHIVE               the one intro inside an archive, nested archives included
//   ARCHIVE:PATH/INSIDE   the member named (ARCHIVE:DISK1.ZIP:INTRO.EXE for one inside another)
// The trick: a path that exists is always a file first, so a name holding ':' still works; only
// when it does not exist is it split at a ':' whose left side is a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/authoring/source_folder.hpp"
#include "host/input/archive.hpp"

namespace retrace::host {

struct FoundImage {
    std::vector<std::uint8_t> bytes;  // exactly one content image
    std::string file;                 // the file on disk, as given
    std::string member;               // the member inside it ("DISK1.ZIP:INTRO.EXE"); empty: the file
    std::size_t offset = 0;           // where the image starts in the file or member
    std::size_t carrierSize = 0;      // the file's or member's size
    // The file's or member's name without folder or extension, safe as part of a file name:
    // for an archive whose one intro was found by search, the archive's name.
    std::string name;

    // "FILE" or "FILE:MEMBER"
    [[nodiscard]] std::string where() const { return member.empty() ? file : file + ":" + member; }
};

// The image an input names; a source folder is packed in memory with `sources`. Throws
// InputError (one line: what, where, why); for an archive holding several intros, the line
// lists them as ARCHIVE:PATH to choose from.
FoundImage resolveImage(const std::string& input, const ArchiveLimits& limits = {},
                        const authoring::PackOptions& sources = {});

// The file on disk an input names: FILE itself, or the FILE of FILE:INNER (nothing is read).
std::string inputFile(const std::string& input);

// Every image a file holds, in a plain file or in any member of an archive down to the nesting
// limit, each passed to `image` as it is found; `note` gets a line for what was passed over
// (members skipped, images cut short, archives nested too deep). Throws InputError for a file
// that cannot be read or an archive that cannot be read on (the images found before it were
// passed on already). Returns whether the file was read as an archive.
bool findEveryImage(const std::filesystem::path& file, const std::function<void(FoundImage&&)>& image,
                    const std::function<void(const std::string&)>& note, const ArchiveLimits& limits = {});

// A name safe as one part of a file name: no folder, no extension; "intro" when nothing is left.
std::string outputStem(std::string_view path);

}  // namespace retrace::host
