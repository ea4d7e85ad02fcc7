// Clocks for the retrace: virtual (headless runs, as fast as possible) and the wall clock.
#pragma once

#include <chrono>

#include "machine/host_interfaces.hpp"

namespace retrace::machine {

// The VGA's 400-line display period: one retrace a frame.
inline constexpr double kRetraceHz = kDisplayRate;

class VirtualClock final : public Clock {
public:
    void waitForRetrace(std::uint64_t) override {}
};

// Sleeps until retrace n's time on the steady clock, counted from the first retrace.
// If the host falls more than a few frames behind, it starts counting afresh rather
// than rushing frames out to catch up.
class WallClock final : public Clock {
public:
    void waitForRetrace(std::uint64_t n) override;

private:
    using clock = std::chrono::steady_clock;
    clock::time_point origin_{};
    std::uint64_t originRetrace_ = 0;
    bool started_ = false;
};

}  // namespace retrace::machine
