/*
 * Runs the live show in a loop on one PC: each run gets a fresh key log, the band and script
 * status of its image, and its own seek, then runs through runIntro with a hook that reports every
 * frame to the host. A run that the program ends returns; otherwise the host's restart request
 * decides whether to run again, with the reload's new image for Reload and the same image for
 * Same.
 */
#include "host/session/live_show.hpp"

#include "host/session/player_memory.hpp"
#include "machine/machine.hpp"

namespace retrace::host {
namespace {

// The host's clock, passed over while a seek runs the show unpaced.
class SeekClock final : public machine::Clock {
public:
    explicit SeekClock(machine::Clock& host) : host_(host) {}
    void waitForRetrace(std::uint64_t n) override {
        // While seeking, retraces are not waited for, so frames run as fast as the PC can.
        if (!seeking) host_.waitForRetrace(n);
    }
    bool seeking = false;

private:
    machine::Clock& host_;
};

// Whether a seek is done after this frame: it reached its frame, or the script byte it waits
// for was read (scriptByte), or it has run as long as a seek may.
bool seekReached(const SeekTarget& seek, std::optional<std::size_t> scriptByte, const machine::Machine& pc,
                 std::uint64_t frame) {
    // frame + 1 is the next frame to run: with a target of 100 the seek ends after frame 99, so
    // frame 100 is the first paced. kSeekLimit caps every seek at 252000 frames.
    if (frame + 1 >= kSeekLimit) return true;
    if (seek.frame) return frame + 1 >= *seek.frame;
    const unsigned pos = playerWord(pc, player::content::field::kScriptPos);
    // Without a script byte there is nothing to wait for; a position of 0xFFFF never counts as
    // reached.
    return !scriptByte || (pos != 0xFFFF && pos >= *scriptByte);
}

}  // namespace

RunOutcome runLiveShow(std::span<const std::uint8_t, player::content::kImageSize> image, LiveHost& host,
                       const LiveOptions& options) {
    machine::Machine pc;
    std::vector<std::uint8_t> current(image.begin(), image.end());
    for (;;) {
        machine::KeySource* keys = &host;
        if (options.keyLog != nullptr) {
            *options.keyLog = KeyLog{};  // the keys of the last run, whose frames count from 0
            options.keyLog->attach(host);
            keys = options.keyLog;
        }
        SourcesStatus band;
        band.setBand(std::span<const std::uint8_t, player::content::kImageSize>(current));
        if (options.sources != nullptr && options.sources->script) band.script = options.sources->script();
        SeekClock clock(host);
        const SeekTarget* seek = options.sources != nullptr && options.sources->seek ? &*options.sources->seek : nullptr;
        std::optional<std::size_t> seekByte;
        if (seek != nullptr && seek->scriptLine && band.script != nullptr) seekByte = band.script->firstByteFrom(*seek->scriptLine);
        // A script line with no map, or with no byte from that line on, leaves the run paced from
        // its first frame.
        clock.seeking = seek != nullptr && (seek->frame || seekByte);
        RunSetup setup = liveRunSetup(clock, host, *keys, options.console);
        setup.started = [&host](machine::Machine& m) { host.beginRun(m); };
        // band is local to this iteration; the hook runs only inside runIntro below, so the
        // reference stays valid.
        setup.afterFrame = [&host, &options, &band, &clock, seek, seekByte](const machine::Machine& m, std::uint64_t frame) {
            if (clock.seeking && seekReached(*seek, seekByte, m, frame)) clock.seeking = false;
            SourcesStatus status = band;
            if (options.reload != nullptr) {
                if (options.reload->restart()) host.requestRestart(Restart::Reload);
                status.text = options.reload->status();
            }
            host.frameDone(m, frame, std::move(status));
        };
        RunOutcome outcome = runIntro(pc, std::span<const std::uint8_t, player::content::kImageSize>(current), setup);
        const Restart again = host.takeRestart();
        // An exit code wins over any pending restart.
        if (again == Restart::None || outcome.exitCode.has_value()) return outcome;
        if (again == Restart::Reload) current = options.reload->image();
    }
}

}  // namespace retrace::host
