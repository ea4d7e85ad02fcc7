// A progress line on standard error for long work over many files: redrawn at most ten times a
// second, and cleared before anything else is printed and at the end. Silent when disabled
// (standard error is no terminal, or quiet was asked for).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace retrace::cli {

class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { clear(); }

    // text() is called only when the line is drawn.
    template <typename Text>
    void show(const Text& text) {
        const auto now = Clock::now();
        if (!enabled_ || now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        fmt::print(stderr, "\r\x1b[K{}", text());
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (!drawn_) return;
        fmt::print(stderr, "\r\x1b[K");
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point last_ = Clock::now() - std::chrono::seconds(1);
};

}  // namespace retrace::cli
