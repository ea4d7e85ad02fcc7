// The progress line of a recording on a terminal: frames done of the total, the rate (and
// that rate as a multiple of real time), and the time left. Silent when standard error is no
// terminal or when asked to be quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace retrace::host::record {

class Progress {
public:
    Progress(std::uint64_t total, bool enabled, std::FILE* stream = stderr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void frameDone();
    // Shown at the end of the line from the next redraw on (a warning about the output).
    void setNote(std::string note) { note_ = std::move(note); }
    // Clears the line.
    void finish();
    // Whether a line is shown on this stream: a terminal, and not quiet.
    static bool wanted(std::FILE* stream, bool quiet);

private:
    void draw(std::chrono::steady_clock::time_point now);

    std::uint64_t total_;
    std::string note_;
    std::uint64_t done_ = 0;
    bool enabled_;
    bool drawn_ = false;
    std::FILE* stream_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace retrace::host::record
