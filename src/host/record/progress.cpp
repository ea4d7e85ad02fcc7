/*
 * Keeps one status line on a stream during recording, overwriting itself each time. frameDone
 * counts every frame, but it redraws only when enabled and when at least kRedrawEvery has passed
 * since the last draw. draw builds the line from the count, the elapsed steady-clock time and the
 * note. finish erases a drawn line, and the destructor calls it, so the terminal is also left
 * clean when recording ends by an exception.
 */
#include "host/record/progress.hpp"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "host/record/rates.hpp"

namespace retrace::host::record {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
}

Progress::Progress(std::uint64_t total, bool enabled, std::FILE* stream)
    : total_(total),
      enabled_(enabled),
      stream_(stream),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - kRedrawEvery) {}  // the first frame draws the line

Progress::~Progress() { finish(); }

// Quiet wins; otherwise the line shows only when isatty reports a terminal.
bool Progress::wanted(std::FILE* stream, bool quiet) { return !quiet && ::isatty(::fileno(stream)) == 1; }

void Progress::frameDone() {
    ++done_;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= kRedrawEvery) draw(now);
}

void Progress::draw(std::chrono::steady_clock::time_point now) {
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // A total of 0 reads as 100% instead of dividing by zero; 150 of 600 frames gives 25.
    const std::uint64_t percent = total_ > 0 ? done_ * 100 / total_ : 100;
    if (seconds < 0.1) {  // too early for a rate
        fmt::print(stream_, "\r\x1b[Krecording: {}/{} frames ({}%), -- frames/s", done_, total_, percent);
    } else {
        const double rate = static_cast<double>(done_) / seconds;
        const std::uint64_t remaining = total_ > done_ ? total_ - done_ : 0;
        // Seconds left, rounded to the nearest: 600 frames remaining at 140 frames/s is 4.29 s,
        // shown as 0:04.
        const auto left = static_cast<std::uint64_t>(static_cast<double>(remaining) / rate + 0.5);
        fmt::print(stream_, "\r\x1b[Krecording: {}/{} frames ({}%), {:.0f} frames/s ({:.1f}x real time), {}:{:02} left",
                   done_, total_, percent, rate, rate / kDisplayRate, left / 60, left % 60);
    }
    if (!note_.empty()) fmt::print(stream_, "; {}", note_);
    std::fflush(stream_);
    drawn_ = true;
}

void Progress::finish() {
    // Only a drawn line is erased, and drawn_ is reset, so a second call, as from the destructor,
    // prints nothing.
    if (drawn_) {
        fmt::print(stream_, "\r\x1b[K");
        std::fflush(stream_);
        drawn_ = false;
    }
}

}  // namespace retrace::host::record
