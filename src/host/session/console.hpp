// The program's standard output on the host's.
#pragma once

#include <cstdio>

#include "machine/host_interfaces.hpp"

namespace retrace::host {

class StreamConsole final : public machine::ConsoleOutput {
public:
    explicit StreamConsole(std::FILE* stream) : stream_(stream) {}
    void write(std::span<const std::uint8_t> bytes) override;

private:
    std::FILE* stream_;
};

}  // namespace retrace::host
