#include "machine/machine.hpp"

#include <utility>

namespace retrace::machine {
namespace {

constexpr std::uint16_t kPortPicCommand = 0x20;
constexpr std::uint16_t kPortKeyboardData = 0x60;
constexpr std::uint16_t kPortSystemControl = 0x61;
constexpr std::uint16_t kPortDacReadIndex = 0x3C7;
constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
constexpr std::uint16_t kPortDacData = 0x3C9;
constexpr std::uint16_t kPortCrtcIndex = 0x3D4;
constexpr std::uint16_t kPortCrtcData = 0x3D5;
constexpr std::uint16_t kPortInputStatus1 = 0x3DA;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kStatusRetrace = 0x08;
constexpr std::uint8_t kStatusBlanking = 0x01;

constexpr std::uint32_t kGraphicsWindow = 0xA0000;
constexpr std::uint32_t kTextWindow = 0xB8000;
constexpr std::uint32_t kAddressSpace = 0x100000;

}  // namespace

Machine::Machine(Host host)
    : host_(host), ram_(kConventionalMemory, 0), frameBuffer_(Vga::kFrameBytes + 8, 0) {
    // The BIOS's keyboard handler sits in interrupt vector 9.
    writeWord({0, 9 * 4}, kBiosKeyboardHandler.offset);
    writeWord({0, 9 * 4 + 2}, kBiosKeyboardHandler.segment);
    placeRoutine(kBiosKeyboardHandler, [this] { biosKeyboardHandler(); });
}

std::uint8_t* Machine::resolve(std::uint32_t linear, std::size_t len) {
    linear %= kAddressSpace;
    if (linear + len <= kConventionalMemory) return ram_.data() + linear;
    if (linear >= kGraphicsWindow && linear + len <= kGraphicsWindow + 0x10000) {
        return vga_.videoMemory().data() + (linear - kGraphicsWindow);
    }
    if (linear >= kTextWindow && linear + len <= kTextWindow + Vga::kTextMemorySize) {
        return vga_.textMemory().data() + (linear - kTextWindow);
    }
    return nullptr;
}

std::uint8_t* Machine::memory(FarPtr address, std::size_t len) {
    return resolve(address.linear(), len);
}

std::uint8_t Machine::readByte(FarPtr address) const {
    auto* self = const_cast<Machine*>(this);
    const std::uint8_t* p = self->resolve(address.linear(), 1);
    return p != nullptr ? *p : 0xFF;  // nothing there: the bus floats high
}

void Machine::writeByte(FarPtr address, std::uint8_t value) {
    if (std::uint8_t* p = resolve(address.linear(), 1)) *p = value;
}

std::uint16_t Machine::readWord(FarPtr address) const {
    FarPtr next = address;
    ++next.offset;  // wraps inside the segment, as the CPU does
    return static_cast<std::uint16_t>(readByte(address) | readByte(next) << 8);
}

void Machine::writeWord(FarPtr address, std::uint16_t value) {
    FarPtr next = address;
    ++next.offset;
    writeByte(address, static_cast<std::uint8_t>(value));
    writeByte(next, static_cast<std::uint8_t>(value >> 8));
}

void Machine::placeRoutine(FarPtr address, std::function<void()> routine) {
    routines_[address.linear() % kAddressSpace] = std::move(routine);
}

void Machine::jumpFar(FarPtr address) {
    const auto it = routines_.find(address.linear() % kAddressSpace);
    if (it != routines_.end()) it->second();
    // No code there: the jump lands on nothing the PC can run; it is taken as a bare return.
}

// ---- Ports ----------------------------------------------------------------------------------

std::uint8_t Machine::in(std::uint16_t port) {
    switch (port) {
        case kPortInputStatus1: {
            // Report the display's state, then let it move on to the next one: a read in the
            // display period ends it (the next retrace begins), a read in the retrace ends that.
            const bool retrace = inRetrace_;
            if (retrace) {
                inRetrace_ = false;
            } else {
                beginRetrace();
                inRetrace_ = true;
            }
            return retrace ? (kStatusRetrace | kStatusBlanking) : 0;
        }
        case kPortDacWriteIndex: return vga_.dacWriteIndex();
        case kPortDacData: return vga_.readDacData();
        case kPortCrtcIndex: return vga_.crtcIndex();
        case kPortCrtcData: return vga_.readCrtcData();
        case kPortKeyboardData: return port60_;
        case kPortSystemControl: return port61_;
        default: return 0xFF;
    }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case kPortDacWriteIndex: vga_.writeDacWriteIndex(value); break;
        case kPortDacReadIndex: vga_.writeDacReadIndex(value); break;
        case kPortDacData: vga_.writeDacData(value); break;
        case kPortCrtcIndex: vga_.writeCrtcIndex(value); break;
        case kPortCrtcData: vga_.writeCrtcData(value); break;
        case kPortSystemControl: port61_ = value; break;  // bit 7 pulsed: keyboard acknowledged
        case kPortPicCommand:
            if (value == kEndOfInterrupt) {
                irqInService_ = false;
                deliverPendingInterrupts();
            }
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
    // The keyboard holds what the CPU has not taken yet; beyond that, bytes are lost.
    for (std::size_t i = 0; i < codes.count && pendingCount_ < pendingScanCodes_.size(); ++i) {
        pendingScanCodes_[(pendingHead_ + pendingCount_++) % pendingScanCodes_.size()] = codes.bytes[i];
    }
    deliverPendingInterrupts();
}

void Machine::deliverPendingInterrupts() {
    // IRQ 1 reaches the CPU while the interrupt flag is set and no earlier IRQ 1 waits for
    // its end of interrupt.
    while (interruptsEnabled_ && !irqInService_ && pendingCount_ > 0) {
        port60_ = pendingScanCodes_[pendingHead_];
        pendingHead_ = (pendingHead_ + 1) % pendingScanCodes_.size();
        --pendingCount_;
        irqInService_ = true;
        interruptsEnabled_ = false;  // the CPU enters the handler with interrupts disabled
        jumpFar({readWord({0, 9 * 4 + 2}), readWord({0, 9 * 4})});
        interruptsEnabled_ = true;  // IRET restores the flags
    }
}

void Machine::biosKeyboardHandler() {
    const std::uint8_t code = in(kPortKeyboardData);
    const std::uint8_t control = in(kPortSystemControl);
    out(kPortSystemControl, control | 0x80);
    out(kPortSystemControl, control);
    out(kPortPicCommand, kEndOfInterrupt);
    keyboard_.handleScanCode(code);
}

// ---- BIOS and DOS services -------------------------------------------------------------------

void Machine::interrupt(std::uint8_t n, Regs& regs) {
    switch (n) {
        case 0x10: videoBios(regs); break;
        case 0x16: keyboardBios(regs); break;
        case 0x21: dos(regs); break;
        default: break;
    }
}

void Machine::videoBios(Regs& regs) {
    if (regs.ah() == 0x00) {
        const std::uint8_t mode = regs.al() & 0x7F;
        vga_.setMode(mode, (regs.al() & 0x80) == 0);
        if (mode == Vga::kModeText) cursorRow_ = cursorColumn_ = 0;
        return;
    }
    if (regs.ax != 0x1012 && regs.ax != 0x1017) return;
    // Set (1012h) or read (1017h) CX DAC registers from BX on, table at ES:DX. The register
    // index wraps from 255 to 0, the table offset inside its segment.
    for (std::uint16_t i = 0; i < regs.cx; ++i) {
        const auto index = static_cast<std::uint8_t>(regs.bx + i);
        std::array<FarPtr, 3> at{};
        for (std::size_t k = 0; k < 3; ++k) {
            at[k] = {regs.es, static_cast<std::uint16_t>(regs.dx + 3 * i + k)};
        }
        if (regs.ax == 0x1012) {
            vga_.setDacRegister(index, readByte(at[0]), readByte(at[1]), readByte(at[2]));
        } else {
            for (std::size_t k = 0; k < 3; ++k) writeByte(at[k], vga_.dac()[std::size_t{index} * 3 + k]);
        }
    }
}

void Machine::keyboardBios(Regs& regs) {
    switch (regs.ah()) {
        case 0x00:
        case 0x10: {
            // Waits for a keystroke; the display runs on meanwhile. A run whose keys have all
            // been delivered would wait forever, so it gets no keystroke (0) instead.
            while (keyboard_.size() == 0) {
                if (host_.keys == nullptr || host_.keys->exhausted()) {
                    regs.ax = 0;
                    return;
                }
                beginRetrace();
            }
            regs.ax = *keyboard_.pop();
            break;
        }
        case 0x01:
        case 0x11: {
            const auto key = keyboard_.peek();
            regs.zf = !key.has_value();
            if (key) regs.ax = *key;
            break;
        }
        case 0x02: regs.setAl(keyboard_.shiftState()); break;
        default: break;
    }
}

void Machine::dos(Regs& regs) {
    switch (regs.ah()) {
        case 0x02: {
            const auto ch = static_cast<std::uint8_t>(regs.dx);
            if (host_.console != nullptr) host_.console->write({&ch, 1});
            if (!host_.outputRedirected) teletype(ch);
            break;
        }
        case 0x09: {
            // Bytes up to the first "$"; the scan ends at the end of the segment.
            std::array<std::uint8_t, 256> chunk{};
            std::size_t n = 0;
            for (std::uint32_t off = regs.dx; off <= 0xFFFF; ++off) {
                const std::uint8_t ch = readByte({regs.ds, static_cast<std::uint16_t>(off)});
                if (ch == '$') break;
                if (!host_.outputRedirected) teletype(ch);
                chunk[n++] = ch;
                if (n == chunk.size()) {
                    if (host_.console != nullptr) host_.console->write(chunk);
                    n = 0;
                }
            }
            if (host_.console != nullptr && n > 0) host_.console->write({chunk.data(), n});
            break;
        }
        case 0x4C: leaveProgram(regs.al());
        default: break;
    }
}

void Machine::teletype(std::uint8_t ch) {
    switch (ch) {
        case 0x0A:
            if (cursorRow_ == Vga::kTextRows - 1) scrollTextUp();
            else ++cursorRow_;
            return;
        case 0x0D: cursorColumn_ = 0; return;
        case 0x08:
            if (cursorColumn_ > 0) --cursorColumn_;
            return;
        case 0x07: return;
        default: break;
    }
    auto text = vga_.textMemory();
    text[std::size_t(cursorRow_ * Vga::kTextColumns + cursorColumn_) * 2] = ch;
    if (++cursorColumn_ == Vga::kTextColumns) {
        cursorColumn_ = 0;
        if (cursorRow_ == Vga::kTextRows - 1) scrollTextUp();
        else ++cursorRow_;
    }
}

void Machine::scrollTextUp() {
    auto text = vga_.textMemory();
    constexpr std::size_t kRow = Vga::kTextColumns * 2;
    constexpr std::size_t kScreen = kRow * Vga::kTextRows;
    std::copy(text.begin() + kRow, text.begin() + kScreen, text.begin());
    for (std::size_t i = kScreen - kRow; i < kScreen; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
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
