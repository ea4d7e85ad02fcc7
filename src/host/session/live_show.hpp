// The live show, shared by every host that shows it to a person (the window, the terminal):
// the PC runs on one thread, paced by the host's clock, takes keys from the host and hands it
// each frame with the status of the sources; the show starts again on the same PC when the
// host asks (a restart key) or new sources replace it. A new host presents frames and gives
// keys; the loop is this one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/key_script.hpp"
#include "host/session/runner.hpp"
#include "host/session/sources_status.hpp"
#include "machine/host_interfaces.hpp"
#include "player/content/content_image.hpp"

namespace retrace::machine {
class Machine;
}

namespace retrace::host {

// A live show that starts again with new content (play --watch). Both are called on the show's
// thread after each frame: when restart() is true the show starts again, in the same window or
// terminal, on image(); status() is text to show over the picture while it is not empty.
struct LiveReload {
    std::function<bool()> restart;
    std::function<std::string()> status;
    std::function<std::vector<std::uint8_t>()> image;
};

// Where each run starts to be shown: until then it runs unpaced, as fast as it can.
struct SeekTarget {
    std::optional<std::uint64_t> frame;  // this frame
    // The frame after the player first reads a script byte written on this line of the source
    // text or a later one (by the run's script map; without one, no seek).
    std::optional<int> scriptLine;
};
// What a show of a source folder knows of them.
struct ShowSources {
    // The map of the script of the image a run shows, asked as each run starts.
    std::function<std::shared_ptr<const ScriptMap>()> script;
    std::optional<SeekTarget> seek;
};
// A seek gives up after an hour of the show's time, which is reached in seconds.
inline constexpr std::uint64_t kSeekLimit = 70ull * 3600;

// Why a run ended early to start again.
enum class Restart { None, Same, Reload };

// What a host gives the live show. Every call comes on the PC's thread.
class LiveHost : public machine::FrameSink, public machine::KeySource, public machine::Clock {
public:
    // Before each run: the host keeps the PC to stop it, and its retraces count from 0 again.
    virtual void beginRun(machine::Machine& pc) = 0;
    // After each frame (after frameCompleted, before that frame's keys), with the PC as it
    // stands then and the status of the sources (its text empty: none).
    virtual void frameDone(const machine::Machine& pc, std::uint64_t frame, SourcesStatus status) = 0;
    // Ends the run at its next retrace to start again.
    virtual void requestRestart(Restart why) = 0;
    // After a run the program did not end: whether to start again, and the request forgotten.
    virtual Restart takeRestart() = 0;
};

struct LiveOptions {
    machine::ConsoleOutput* console = nullptr;  // the program's output; null: the screen only
    KeyLog* keyLog = nullptr;                   // keeps the last run's keys, its frames from 0
    const LiveReload* reload = nullptr;
    const ShowSources* sources = nullptr;
};

// Runs the show until the program ends or the host stops it without a restart; the outcome of
// the last run.
RunOutcome runLiveShow(std::span<const std::uint8_t, player::content::kImageSize> image, LiveHost& host,
                       const LiveOptions& options);

}  // namespace retrace::host
