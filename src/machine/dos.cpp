/*
 * Carries out the DOS output functions, sending each character to the host console when one is set
 * and to the text screen unless output is redirected.
 */
#include "machine/dos.hpp"

#include <array>

#include "machine/machine.hpp"

namespace retrace::machine {

void dos(Regs& regs, const AddressSpace& memory, DosConsole& screen, const StandardOutput& out) {
    switch (regs.ah()) {
        case 0x02: {
            const auto ch = static_cast<std::uint8_t>(regs.dx);
            if (out.console != nullptr) out.console->write({&ch, 1});
            if (!out.redirected) screen.teletype(ch);
            break;
        }
        case 0x09: {
            // Bytes up to the first "$"; the scan ends at the end of the segment.
            std::array<std::uint8_t, 256> chunk{};
            std::size_t n = 0;
            // A 32-bit counter lets the scan stop after offset FFFFh instead of wrapping. A full
            // 256-byte chunk goes to the console at once, and the remainder goes after the loop.
            for (std::uint32_t off = regs.dx; off <= 0xFFFF; ++off) {
                const std::uint8_t ch = memory.readByte({regs.ds, static_cast<std::uint16_t>(off)});
                if (ch == '$') break;
                if (!out.redirected) screen.teletype(ch);
                chunk[n++] = ch;
                if (n == chunk.size()) {
                    if (out.console != nullptr) out.console->write(chunk);
                    n = 0;
                }
            }
            if (out.console != nullptr && n > 0) out.console->write({chunk.data(), n});
            break;
        }
        // leaveProgram does not return, so 4Ch never falls into default.
        case 0x4C: leaveProgram(regs.al());
        default: break;
    }
}

}  // namespace retrace::machine
