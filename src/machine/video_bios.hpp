// The video BIOS (INT 10h) as the PC provides it: AH=00h sets a mode (bit 7 of AL set: memory
// kept; text mode puts the cursor home), AX=1012h sets and AX=1017h reads CX DAC registers from
// BX on, the table at ES:DX. Other functions do nothing.
#pragma once

#include "machine/address_space.hpp"
#include "machine/dos_console.hpp"
#include "machine/types.hpp"
#include "machine/vga.hpp"

namespace retrace::machine {

void videoBios(Regs& regs, AddressSpace& memory, Vga& vga, DosConsole& console);

}  // namespace retrace::machine
