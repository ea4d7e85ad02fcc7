/*
 * Buffers keyboard bytes in a 256-byte ring and latches them one at a time into the data register.
 */
#include "machine/keyboard_controller.hpp"

namespace retrace::machine {

void KeyboardController::reset() {
    head_ = count_ = 0;
    data_ = 0;
    control_ = 0x30;
}

void KeyboardController::receive(const ScanCodes& codes) {
    // Stops when the ring is full, and the rest of codes is dropped.
    for (std::size_t i = 0; i < codes.count && count_ < queue_.size(); ++i) {
        queue_[(head_ + count_++) % queue_.size()] = codes.bytes[i];
    }
}

void KeyboardController::latchNext() {
    if (count_ == 0) return;
    data_ = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --count_;
}

}  // namespace retrace::machine
