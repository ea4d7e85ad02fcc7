/*
 * Handles the INT 10h mode set and the DAC block set and read, acting on the Vga and, for text
 * mode, on the console cursor.
 */
#include "machine/video_bios.hpp"

#include <array>

namespace retrace::machine {

void videoBios(Regs& regs, AddressSpace& memory, Vga& vga, DosConsole& console) {
    if (regs.ah() == 0x00) {
        // Example: AL = 93h sets mode 13h and keeps memory.
        const std::uint8_t mode = regs.al() & 0x7F;
        vga.setMode(mode, (regs.al() & 0x80) == 0);
        if (mode == Vga::kModeText) console.home();
        return;
    }
    if (regs.ax != 0x1012 && regs.ax != 0x1017) return;
    // The register index wraps from 255 to 0, the table offset inside its segment.
    for (std::uint16_t i = 0; i < regs.cx; ++i) {
        const auto index = static_cast<std::uint8_t>(regs.bx + i);
        std::array<FarPtr, 3> at{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Example: DX = FFFEh, i = 0 and k = 2 give offset 0000h in the same segment.
            at[k] = {regs.es, static_cast<std::uint16_t>(regs.dx + 3 * i + k)};
        }
        if (regs.ax == 0x1012) {
            vga.setDacRegister(index, memory.readByte(at[0]), memory.readByte(at[1]), memory.readByte(at[2]));
        } else {
            for (std::size_t k = 0; k < 3; ++k) memory.writeByte(at[k], vga.dac()[std::size_t{index} * 3 + k]);
        }
    }
}

}  // namespace retrace::machine
