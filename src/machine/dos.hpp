// DOS (INT 21h) as the PC provides it: 02h and 09h write to standard output, 4Ch ends the
// program. Other functions do nothing.
#pragma once

#include "machine/address_space.hpp"
#include "machine/dos_console.hpp"
#include "machine/host_interfaces.hpp"
#include "machine/types.hpp"

namespace retrace::machine {

// Where DOS's standard output goes: the host's console, and the screen unless redirected.
struct StandardOutput {
    ConsoleOutput* console = nullptr;
    bool redirected = false;
};

// Function 4Ch leaves the program (leaveProgram) and does not return.
void dos(Regs& regs, const AddressSpace& memory, DosConsole& screen, const StandardOutput& out);

}  // namespace retrace::machine
