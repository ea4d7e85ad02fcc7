/*
 * Turns scan code bytes into BIOS keystrokes. handleScanCode tracks prefixes and keeps modifier
 * and lock state in a shift byte, and keystrokeFor maps make codes through the tables. The result
 * goes into a 15-slot ring buffer that service reads for INT 16h. A waiting read loops on the
 * caller's waitForKey, which lets the display advance so that new scan codes can fill the buffer.
 */
#include "machine/keyboard_bios.hpp"

namespace retrace::machine {
namespace {

// Characters of scan code set 1 make codes 00h..58h on a US layout, plain and shifted.
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 \0"
    "\0\0\0\0\0\0\0\0\0\0\0\0"
    "789-456+1230.";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 \0"
    "\0\0\0\0\0\0\0\0\0\0\0\0"
    "789-456+1230.";
// The literal's terminating null is not counted, so only make codes that have a table entry are
// looked up.
constexpr std::size_t kTableSize = sizeof(kPlain) - 1;

}  // namespace

std::uint16_t KeyboardBios::keystrokeFor(std::uint8_t make, bool extended) const {
    std::uint8_t ch = 0;
    if (make < kTableSize) {
        const bool shifted = (shift_ & (kLeftShift | kRightShift)) != 0;
        ch = static_cast<std::uint8_t>(shifted ? kShifted[make] : kPlain[make]);
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        // Caps Lock flips the case bit of letters only, so Shift with Caps Lock gives lower case:
        // 'A' (41h) becomes 'a' (61h).
        if (letter && (shift_ & kCapsLock)) ch ^= 0x20;
        // Ctrl keeps the low five bits of a letter, so 'c' (63h) becomes 03h.
        if ((shift_ & kCtrl) && letter) ch = static_cast<std::uint8_t>((ch & 0x1F));
        if (shift_ & kAlt) ch = 0;
    }
    if (extended) {
        // Grey keys: the enhanced BIOS marks them with E0h, except the keypad's / and Enter.
        if (make == 0x35) ch = '/';
        else if (make == 0x1C) ch = '\r';
        else ch = 0xE0;
    }
    // Scan code in the high byte, character in the low: make 1Eh with character 61h gives 1E61h.
    return static_cast<std::uint16_t>(make << 8 | ch);
}

void KeyboardBios::handleScanCode(std::uint8_t code) {
    if (pauseBytesLeft_ > 0) {  // the rest of the Pause key's E1h sequence
        --pauseBytesLeft_;
        return;
    }
    if (code == 0xE0) {
        extendedPrefix_ = true;
        return;
    }
    if (code == 0xE1) {
        // The E1h byte has already come; the five bytes that follow it are swallowed without
        // effect.
        pauseBytesLeft_ = 5;
        return;
    }
    const bool extended = extendedPrefix_;
    extendedPrefix_ = false;
    const bool release = (code & 0x80) != 0;
    const std::uint8_t make = code & 0x7F;
    // Extended Shift make and break codes are ignored, so they never change the shift state.
    if (extended && (make == 0x2A || make == 0x36)) return;  // fake shifts around grey keys

    std::uint8_t bit = 0;
    switch (make) {
        case 0x2A: bit = kLeftShift; break;
        case 0x36: bit = kRightShift; break;
        case 0x1D: bit = kCtrl; break;
        case 0x38: bit = kAlt; break;
        default: break;
    }
    if (bit != 0) {
        if (release) shift_ &= static_cast<std::uint8_t>(~bit);
        else shift_ |= bit;
        return;
    }
    std::uint8_t lock = 0;
    switch (make) {
        case 0x3A: lock = kCapsLock; break;
        case 0x45: lock = kNumLock; break;
        case 0x46: lock = kScrollLock; break;
        default: break;
    }
    if (lock != 0) {
        // A lock key toggles on its make code; its break code does nothing.
        if (!release) shift_ ^= lock;
        return;
    }
    if (release) return;
    push(keystrokeFor(make, extended));  // a full buffer drops the keystroke
}

bool KeyboardBios::push(std::uint16_t keystroke) {
    if (count_ == kCapacity) return false;
    // This is the slot after the last one stored: with head 14 and three stored, the new keystroke
    // goes to slot 2.
    buffer_[(head_ + count_) % kCapacity] = keystroke;
    ++count_;
    return true;
}

std::optional<std::uint16_t> KeyboardBios::peek() const {
    if (count_ == 0) return std::nullopt;
    return buffer_[head_];
}

std::optional<std::uint16_t> KeyboardBios::pop() {
    if (count_ == 0) return std::nullopt;
    const std::uint16_t k = buffer_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return k;
}

void KeyboardBios::service(Regs& regs, const std::function<bool()>& waitForKey) {
    switch (regs.ah()) {
        case 0x00:
        case 0x10:
            while (count_ == 0) {
                // Each call may run a retrace whose keys reach this buffer through interrupt 9; a
                // false return ends the wait.
                if (!waitForKey()) {
                    regs.ax = 0;
                    return;
                }
            }
            regs.ax = *pop();
            break;
        case 0x01:
        case 0x11: {
            const auto key = peek();
            regs.zf = !key.has_value();
            if (key) regs.ax = *key;
            break;
        }
        case 0x02: regs.setAl(shift_); break;
        default: break;
    }
}

}  // namespace retrace::machine
