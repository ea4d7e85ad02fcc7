/*
 * Paces retraces in real time by turning a retrace count into a deadline measured from the first
 * retrace seen.
 */
#include "machine/clock.hpp"

#include <thread>

namespace retrace::machine {

void WallClock::waitForRetrace(std::uint64_t n) {
    const auto now = clock::now();
    if (!started_) {
        started_ = true;
        origin_ = now;
        originRetrace_ = n;
        return;
    }
    // Seconds since the origin: 70 retraces at kRetraceHz come to about 0.999 s.
    const std::chrono::duration<double> offset((static_cast<double>(n - originRetrace_)) / kRetraceHz);
    const auto due = origin_ + std::chrono::duration_cast<clock::duration>(offset);
    if (now > due + std::chrono::milliseconds(100)) {
        origin_ = now;  // far behind (a stall): go on from here
        originRetrace_ = n;
        return;
    }
    std::this_thread::sleep_until(due);
}

}  // namespace retrace::machine
