// Where an output goes, and how it is put there without losing anything. One rule for links:
// a link is followed to the file it names (as editors do), so the link stays and its target is
// written, made if missing. A file is written as a temporary next to its target, named
// ".NAME.retrace-PID-XXXXXX" so that one left by a killed run is recognised and removed by the
// next run into that folder; it takes the mode (and owner where allowed) of the file it
// replaces, or the umask's for a new file. A folder of outputs is written whole as a new
// folder and swapped in, so a failed run leaves the old one as it was.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>

namespace retrace::host {

// The path an output is written to: links followed to their end. Throws InputError for an
// empty name, a link loop, or a name whose folder does not exist.
std::filesystem::path resolveOutput(const std::filesystem::path& output);

// Throws InputError when the output is one of the inputs (the same file, also through links).
void refuseInputAsOutput(const std::filesystem::path& output, std::span<const std::filesystem::path> inputs);

// Removes the temporaries of runs no longer alive that were writing to target.
void removeStaleTemporaries(const std::filesystem::path& target);

// A new temporary file beside target (already resolved), open for writing, with target's mode
// and owner if it exists, else newMode under the umask. Throws InputError.
struct TemporaryFile {
    int fd = -1;
    std::filesystem::path path;
};
TemporaryFile createTemporaryFile(const std::filesystem::path& target, mode_t newMode = 0666);

// A folder of outputs: written under a temporary name beside the target, then swapped in whole
// by commit(); the old folder is removed only once the new one is in place. An existing
// folder is replaced only when every entry in it is one that ours() accepts (what an earlier
// run wrote); anything else is refused before the work starts.
class FolderSwap {
public:
    // Throws InputError when the target cannot be replaced.
    FolderSwap(const std::filesystem::path& target, bool (*ours)(const std::string& name));
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;
    ~FolderSwap();  // removes the new folder unless committed

    [[nodiscard]] const std::filesystem::path& folder() const { return temp_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool pending_ = false;
};

}  // namespace retrace::host
