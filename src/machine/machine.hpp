// The emulated PC, composed of its parts: the address space (address_space.hpp), the VGA
// (vga.hpp), the interrupt controller and the keyboard controller behind their ports
// (io_ports.hpp), the video BIOS, the keyboard BIOS, DOS and its console. This class is the
// CPU's side: port reads and writes, the interrupt flag and IRQ 1, INT calls, far jumps into
// native routines, and the display's time.
//
// Programs are native code that calls into this class the way a DOS program talks to its PC.
// Time passes only when a program polls the input status register or waits in the BIOS:
// each poll of port 3DAh moves the display to its next state, so a retrace wait costs a
// couple of reads and never spins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "machine/address_space.hpp"
#include "machine/dos_console.hpp"
#include "machine/host_interfaces.hpp"
#include "machine/interrupt_controller.hpp"
#include "machine/keyboard_bios.hpp"
#include "machine/keyboard_controller.hpp"
#include "machine/types.hpp"
#include "machine/vga.hpp"

namespace retrace::machine {

// Thrown by DOS function 4Ch; ends the program.
struct ProgramExit {
    int code = 0;
};

// Thrown when the host stops the run (frame limit reached, window closed).
struct RunStopped {};

// Leaves the program's code for Machine::run: with an exit code (DOS function 4Ch) or without
// one (the host stopped the run). Built with C++ exceptions it throws ProgramExit or RunStopped.
// A build without them (the web player) supplies its own, which records the end and unwinds
// the program's stack by other means; it never returns either.
[[noreturn]] void leaveProgram(std::optional<int> exitCode);

// What the PC is connected to on the host side.
struct MachineHost {
    Clock* clock = nullptr;            // null: virtual time
    FrameSink* frames = nullptr;       // null: frames are not kept
    KeySource* keys = nullptr;         // null: no keys
    ConsoleOutput* console = nullptr;  // standard output of the program; null: discarded
    // Standard output goes elsewhere than the console (as with "> FILE" at the DOS prompt):
    // DOS output then reaches only `console`, and the text screen and cursor stay as they are.
    bool outputRedirected = false;
};

class Machine {
public:
    static constexpr std::uint32_t kConventionalMemory = AddressSpace::kConventionalMemory;
    static constexpr FarPtr kBiosKeyboardHandler{0xF000, 0xE987};

    using Host = MachineHost;

    Machine() : Machine(Host{}) {}
    explicit Machine(Host host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- What a program uses -------------------------------------------------------------
    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);
    // A 16-bit output: the low byte to port, the high byte to port + 1.
    void outw(std::uint16_t port, std::uint16_t value);
    void cli() { interruptsEnabled_ = false; }
    void sti();
    [[nodiscard]] bool interruptsEnabled() const { return interruptsEnabled_; }
    // INT n for the services the PC provides: 10h, 16h, 21h. Others do nothing.
    void interrupt(std::uint8_t n, Regs& regs);
    // Transfers control to the code at address (a far jump into another handler).
    void jumpFar(FarPtr address);
    // Declares native code of the program to lie at address, so vectors can name it.
    void placeRoutine(FarPtr address, std::function<void()> routine);

    // Memory. A pointer to len bytes at address when they lie wholly inside one region
    // (conventional memory, graphics memory at A000h, text memory at B800h), else null.
    std::uint8_t* memory(FarPtr address, std::size_t len) { return memory_.memory(address, len); }
    [[nodiscard]] std::uint8_t readByte(FarPtr address) const { return memory_.readByte(address); }
    void writeByte(FarPtr address, std::uint8_t value) { memory_.writeByte(address, value); }
    [[nodiscard]] std::uint16_t readWord(FarPtr address) const { return memory_.readWord(address); }
    void writeWord(FarPtr address, std::uint16_t value) { memory_.writeWord(address, value); }

    // ---- What the host uses ---------------------------------------------------------------
    // Returns the PC to the state it is built in (memory cleared, text mode, no program, no
    // frames yet) with a new host, keeping its memory allocated: for hosts that run many
    // programs one after another.
    void reset(Host host);
    // Runs a program to its exit (the exit code) or until the host stops it (nullopt).
    std::optional<int> run(const std::function<void(Machine&)>& program);
    // Ends the run at the next retrace, with no further frame.
    void requestStop() { stopRequested_ = true; }
    // Stops the run once this many frames have been completed.
    void setFrameLimit(std::optional<std::uint64_t> frames) { frameLimit_ = frames; }
    // Scan codes from the keyboard now: each raises IRQ 1 (held while interrupts are off).
    void raiseKeys(const ScanCodes& codes);

    [[nodiscard]] const Vga& vga() const { return vga_; }
    Vga& vga() { return vga_; }
    [[nodiscard]] const KeyboardBios& keyboard() const { return keyboard_; }
    [[nodiscard]] std::uint64_t framesCompleted() const { return framesCompleted_; }
    [[nodiscard]] std::uint64_t retraces() const { return retraces_; }
    [[nodiscard]] int cursorRow() const { return console_.row(); }
    [[nodiscard]] int cursorColumn() const { return console_.column(); }
    [[nodiscard]] bool inRetrace() const { return inRetrace_; }

private:
    void beginRetrace();
    void deliverPendingInterrupts();
    void biosKeyboardHandler();

    Host host_;
    Vga vga_;
    AddressSpace memory_{vga_};
    InterruptController pic_;
    KeyboardController keyboardController_;
    KeyboardBios keyboard_;
    DosConsole console_{vga_};
    std::map<std::uint32_t, std::function<void()>> routines_;
    std::vector<std::uint8_t> frameBuffer_;

    bool interruptsEnabled_ = true;
    bool inRetrace_ = false;
    std::uint64_t retraces_ = 0;
    std::uint64_t framesCompleted_ = 0;
    std::optional<std::uint64_t> frameLimit_;
    bool stopRequested_ = false;
};

}  // namespace retrace::machine
