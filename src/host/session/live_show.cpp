#include "host/session/live_show.hpp"

#include "machine/machine.hpp"

namespace retrace::host {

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
        RunSetup setup = liveRunSetup(host, host, *keys, options.console);
        setup.started = [&host](machine::Machine& m) { host.beginRun(m); };
        SourcesStatus band;
        band.setBand(std::span<const std::uint8_t, player::content::kImageSize>(current));
        setup.afterFrame = [&host, &options, &band](const machine::Machine& m, std::uint64_t frame) {
            SourcesStatus status = band;
            if (options.reload != nullptr) {
                if (options.reload->restart()) host.requestRestart(Restart::Reload);
                status.text = options.reload->status();
            }
            host.frameDone(m, frame, std::move(status));
        };
        RunOutcome outcome = runIntro(pc, std::span<const std::uint8_t, player::content::kImageSize>(current), setup);
        const Restart again = host.takeRestart();
        if (again == Restart::None || outcome.exitCode.has_value()) return outcome;
        if (again == Restart::Reload) current = options.reload->image();
    }
}

}  // namespace retrace::host
