// A collection: every content image under files, folders (walked) and archives, as scan lists
// them and as a site of many intros shows them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "host/input/image_input.hpp"

namespace retrace::host {

// What a walk meets, in order; each callback may be left to do nothing.
class CollectionVisitor {
public:
    virtual ~CollectionVisitor() = default;
    // One of the paths given is about to be walked.
    virtual void root(const std::string& /*path*/) {}
    // A file is about to be read (for a progress line); `archive` is filled in afterwards.
    virtual void file(const std::string& /*path*/) {}
    virtual void archive(const std::string& /*path*/) {}
    virtual void image(FoundImage&& image) = 0;
    // What was passed over in a file that was read (members skipped, images cut short).
    virtual void note(const std::string& /*file*/, const std::string& /*line*/) {}
    // A path that could not be read: one line, what, where and why.
    virtual void error(const std::string& file, const std::string& line) = 0;
};

// Deeper folders than this are not read (and say so): far more than any collection needs.
inline constexpr int kMaxFolderDepth = 256;

// Walks each path: a file (an archive is looked into, nested archives too) or a folder, whose
// files are read in sorted order, the same on every run; links to folders are not followed.
// Each folder is listed whole and closed before the next, so memory holds names, not one open
// folder per level. A folder that is `skip` (an output inside the collection) is passed over.
void walkCollection(const std::vector<std::string>& paths, CollectionVisitor& visitor,
                    const std::filesystem::path& skip = {});

}  // namespace retrace::host
