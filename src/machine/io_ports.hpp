// The PC's I/O ports, chip by chip, and the values a program reads from and writes to them:
// the names a DOS program and the PC share.
#pragma once

#include <cstdint>

namespace retrace::machine::port {

// 8259 interrupt controller
inline constexpr std::uint16_t kPicCommand = 0x20;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;  // written to kPicCommand

// 8042 keyboard controller and the system control port
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint16_t kSystemControl = 0x61;
inline constexpr std::uint8_t kKeyboardAcknowledge = 0x80;  // pulsed in kSystemControl

// VGA DAC
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;

// VGA CRT controller: an index, then the register's data
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint8_t kCrtcOverflow = 0x07;     // bit 4: line compare bit 8
inline constexpr std::uint8_t kCrtcMaxScanLine = 0x09;  // bit 6: line compare bit 9
inline constexpr std::uint8_t kCrtcStartHigh = 0x0C;
inline constexpr std::uint8_t kCrtcStartLow = 0x0D;
inline constexpr std::uint8_t kCrtcLineCompare = 0x18;

// VGA input status register 1
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
inline constexpr std::uint8_t kStatusRetrace = 0x08;   // vertical retrace
inline constexpr std::uint8_t kStatusBlanking = 0x01;  // display disabled (blanking)

}  // namespace retrace::machine::port
