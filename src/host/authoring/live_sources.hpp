// Sources that are packed again whenever a file in their folder is saved (play --watch). The
// folder is watched with inotify and read without blocking, once a frame, on the show's thread.
// A save that does not pack keeps the last good image and leaves its error to be shown. The
// watch follows the name: a folder put in the old one's place (unpacked again, or copied back
// after a move) is watched from then on, and packed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/authoring/source_folder.hpp"

namespace retrace::host::authoring {

class LiveSources {
public:
    // Packs the folder (throws InputError as packing does) and starts watching it.
    explicit LiveSources(std::filesystem::path folder, const PackOptions& options = {});
    LiveSources(const LiveSources&) = delete;
    LiveSources& operator=(const LiveSources&) = delete;
    ~LiveSources();

    [[nodiscard]] const std::vector<std::uint8_t>& image() const { return image_; }
    // Where the image's script came from.
    [[nodiscard]] std::shared_ptr<const ScriptMap> scriptMap() const { return script_; }
    // Reads the changes waiting; once the folder has been quiet for a moment after one, packs
    // again. True when a new image took the old one's place.
    bool poll();
    // Waits up to timeout for a change and the pack that follows it: true when it gave a new
    // image, false when it failed (see error()), changed nothing, or no change came.
    bool wait(std::chrono::milliseconds timeout);
    // The last failed pack's error, "FILE:LINE:COLUMN: ..."; empty once a pack succeeds.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    bool drainEvents();
    // Watches the folder now at the path when it is another than the one watched; true then.
    bool followFolder();
    bool repack();

    std::filesystem::path folder_;
    PackOptions options_;
    int fd_ = -1;
    int watch_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<std::uint8_t> image_;
    std::shared_ptr<const ScriptMap> script_;
    std::string error_;
    bool pending_ = false;
    int packs_ = 0;
    std::chrono::steady_clock::time_point lastEvent_;
};

}  // namespace retrace::host::authoring
