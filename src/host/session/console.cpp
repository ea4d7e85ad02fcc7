#include "host/session/console.hpp"

#include <unistd.h>

namespace retrace::host {

void StreamConsole::write(std::span<const std::uint8_t> bytes) {
    // On a terminal, bytes of the image could form escape sequences; only line breaks and
    // printable ASCII pass, anything else shows as "?".
    if (::isatty(::fileno(stream_)) != 0) {
        for (const std::uint8_t b : bytes) {
            const bool plain = b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F);
            std::fputc(plain ? b : '?', stream_);
        }
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    }
    std::fflush(stream_);
}

}  // namespace retrace::host
