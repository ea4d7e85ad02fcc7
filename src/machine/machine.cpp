#include "machine/machine.hpp"

#include <algorithm>
#include <utility>

#include "machine/dos.hpp"
#include "machine/io_ports.hpp"
#include "machine/video_bios.hpp"

namespace retrace::machine {
namespace {

constexpr std::uint8_t kKeyboardVector = 9;

}  // namespace

Machine::Machine(Host host) : frameBuffer_(Vga::kFrameBytes + 8, 0) { reset(host); }

void Machine::reset(Host host) {
    host_ = host;
    vga_.reset();
    keyboard_ = KeyboardBios();
    memory_.clear();
    routines_.clear();
    interruptsEnabled_ = true;
    pic_.reset();
    keyboardController_.reset();
    inRetrace_ = false;
    retraces_ = framesCompleted_ = 0;
    frameLimit_.reset();
    stopRequested_ = false;
    console_.home();
    // The BIOS's keyboard handler sits in interrupt vector 9.
    memory_.setVector(kKeyboardVector, kBiosKeyboardHandler);
    placeRoutine(kBiosKeyboardHandler, [this] { biosKeyboardHandler(); });
}

void Machine::placeRoutine(FarPtr address, std::function<void()> routine) {
    routines_[address.linear() % AddressSpace::kSize] = std::move(routine);
}

void Machine::jumpFar(FarPtr address) {
    const auto it = routines_.find(address.linear() % AddressSpace::kSize);
    if (it != routines_.end()) it->second();
    // No code there: the jump lands on nothing the PC can run; it is taken as a bare return.
}

// ---- Ports ----------------------------------------------------------------------------------

std::uint8_t Machine::in(std::uint16_t port) {
    switch (port) {
        case port::kInputStatus1: {
            // Report the display's state, then let it move on to the next one: a read in the
            // display period ends it (the next retrace begins), a read in the retrace ends that.
            const bool retrace = inRetrace_;
            if (retrace) {
                inRetrace_ = false;
            } else {
                beginRetrace();
                inRetrace_ = true;
            }
            return retrace ? (port::kStatusRetrace | port::kStatusBlanking) : 0;
        }
        case port::kDacWriteIndex: return vga_.dacWriteIndex();
        case port::kDacData: return vga_.readDacData();
        case port::kCrtcIndex: return vga_.crtcIndex();
        case port::kCrtcData: return vga_.readCrtcData();
        case port::kKeyboardData: return keyboardController_.data();
        case port::kSystemControl: return keyboardController_.systemControl();
        default: return 0xFF;
    }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case port::kDacWriteIndex: vga_.writeDacWriteIndex(value); break;
        case port::kDacReadIndex: vga_.writeDacReadIndex(value); break;
        case port::kDacData: vga_.writeDacData(value); break;
        case port::kCrtcIndex: vga_.writeCrtcIndex(value); break;
        case port::kCrtcData: vga_.writeCrtcData(value); break;
        case port::kSystemControl: keyboardController_.writeSystemControl(value); break;
        case port::kPicCommand:
            if (pic_.writeCommand(value)) deliverPendingInterrupts();
            break;
        default: break;
    }
}

void Machine::outw(std::uint16_t port, std::uint16_t value) {
    out(port, static_cast<std::uint8_t>(value));
    out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

void Machine::sti() {
    interruptsEnabled_ = true;
    deliverPendingInterrupts();
}

// ---- Retrace, frames and keys ----------------------------------------------------------------

void Machine::beginRetrace() {
    if (stopRequested_) leaveProgram(std::nullopt);
    if (host_.clock != nullptr) host_.clock->waitForRetrace(retraces_);
    if (retraces_ > 0) {
        const std::uint64_t number = retraces_ - 1;
        if (host_.frames != nullptr) {
            Frame frame{number, nullptr, &vga_};
            if (host_.frames->wantsPixels()) {
                vga_.scanOut(frameBuffer_.data(), number);
                frame.rgb = frameBuffer_.data();
            }
            host_.frames->frameCompleted(frame);
        }
        ++framesCompleted_;
    }
    vga_.latchStartAddress();
    const auto completed = static_cast<std::int64_t>(retraces_) - 1;
    ++retraces_;
    if (stopRequested_ || (frameLimit_ && framesCompleted_ >= *frameLimit_)) leaveProgram(std::nullopt);
    if (host_.keys != nullptr) {
        ScanCodes codes;
        host_.keys->keysAfterFrame(completed, codes);
        raiseKeys(codes);
    }
}

void Machine::raiseKeys(const ScanCodes& codes) {
    keyboardController_.receive(codes);
    deliverPendingInterrupts();
}

void Machine::deliverPendingInterrupts() {
    // IRQ 1 reaches the CPU while the interrupt flag is set and no earlier IRQ 1 waits for
    // its end of interrupt.
    while (interruptsEnabled_ && !pic_.inService() && keyboardController_.pending()) {
        keyboardController_.latchNext();
        pic_.acknowledge();
        interruptsEnabled_ = false;  // the CPU enters the handler with interrupts disabled
        jumpFar(memory_.vector(kKeyboardVector));
        interruptsEnabled_ = true;  // IRET restores the flags
    }
}

void Machine::biosKeyboardHandler() {
    const std::uint8_t code = in(port::kKeyboardData);
    const std::uint8_t control = in(port::kSystemControl);
    out(port::kSystemControl, control | port::kKeyboardAcknowledge);
    out(port::kSystemControl, control);
    out(port::kPicCommand, port::kEndOfInterrupt);
    keyboard_.handleScanCode(code);
}

// ---- BIOS and DOS services -------------------------------------------------------------------

void Machine::interrupt(std::uint8_t n, Regs& regs) {
    switch (n) {
        case 0x10: videoBios(regs, memory_, vga_, console_); break;
        case 0x16:
            keyboard_.service(regs, [this] {
                if (host_.keys == nullptr || host_.keys->exhausted()) return false;
                beginRetrace();
                return true;
            });
            break;
        case 0x21: dos(regs, memory_, console_, {host_.console, host_.outputRedirected}); break;
        default: break;
    }
}

// ---- Running a program -----------------------------------------------------------------------

#if defined(__cpp_exceptions)
void leaveProgram(std::optional<int> exitCode) {
    if (exitCode) throw ProgramExit{*exitCode};
    throw RunStopped{};
}
#endif

std::optional<int> Machine::run(const std::function<void(Machine&)>& program) {
#if defined(__cpp_exceptions)
    try {
        program(*this);
    } catch (const ProgramExit& e) {
        return e.code;
    } catch (const RunStopped&) {
        return std::nullopt;
    }
#else
    program(*this);  // leaveProgram does not come back here: the host learns the end from it
#endif
    return 0;  // a program that returns ends as if with code 0
}

}  // namespace retrace::machine
