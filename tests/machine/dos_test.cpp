/*
 * Runs DOS calls through dos() on a small PC: a Vga, an AddressSpace over it, a DosConsole that
 * draws into its text memory, and a captured console output. The tests check that functions 09h
 * and 02h send their bytes to the console output and, unless output is redirected, also draw them
 * on screen. They check that 4Ch ends the program by throwing ProgramExit. They also check that
 * DosConsole handles control bytes, line wrap and scrolling.
 */
#include "machine/dos.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machine.hpp"

namespace retrace::machine {
namespace {

// Collects everything dos() sends to the console output, so tests can compare it as one string.
struct Captured final : ConsoleOutput {
    std::string text;
    void write(std::span<const std::uint8_t> bytes) override { text.append(bytes.begin(), bytes.end()); }
};

// Member order matters: memory and screen are built from vga, which is declared first and so is
// built first.
struct Pc {
    Vga vga;
    AddressSpace memory{vga};
    DosConsole screen{vga};
    Captured console;
};

// Reads the characters of one text row. Each cell is two bytes, character then attribute, with 80
// cells to a row, so cell (row, c) starts at byte (row times 80 + c) times 2.
std::string screenRow(const Vga& vga, int row, int columns) {
    std::string s;
    for (int c = 0; c < columns; ++c) s += static_cast<char>(vga.textMemory()[std::size_t(row * 80 + c) * 2]);
    return s;
}

TEST(Dos, Function09hWritesUpToTheDollarOrTheSegmentsEnd) {
    struct Case {
        std::uint16_t offset;
        std::string bytes;
        bool redirected;
        std::string written;
    } cases[] = {
        {0x0100, "HI$THERE", false, "HI"},
        {0x0100, "HI$", true, "HI"},
        {0xFFFD, "END", false, "END"},  // no "$" before the segment ends: the scan stops there
        {0x0100, std::string(300, 'x') + "$", false, std::string(300, 'x')},  // longer than a chunk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 10));
        Pc pc;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // The offset is cut to 16 bits, so in the FFFDh case "END" fills FFFDh to FFFFh and
            // nothing follows it in the segment.
            pc.memory.writeByte({0x3000, static_cast<std::uint16_t>(c.offset + i)}, static_cast<std::uint8_t>(c.bytes[i]));
        }
        Regs r;
        r.ax = 0x0900;
        r.ds = 0x3000;
        r.dx = c.offset;
        dos(r, pc.memory, pc.screen, {&pc.console, c.redirected});
        EXPECT_EQ(pc.console.text, c.written);
        // Redirected output leaves the screen and cursor as they were.
        EXPECT_EQ(screenRow(pc.vga, 0, 2), c.redirected ? screenRow(Vga{}, 0, 2) : c.written.substr(0, 2));
        // Output that is not redirected moves the cursor one cell per byte and wraps at 80
        // columns: 300 bytes leave it at column 300 mod 80 = 60.
        EXPECT_EQ(pc.screen.column(), c.redirected ? 0 : static_cast<int>(c.written.size() % 80));
    }
}

TEST(Dos, Function02hWritesOneByteAnd4ChEndsTheProgram) {
    Pc pc;
    Regs r;
    r.ax = 0x0200;
    r.dx = 'Q';
    dos(r, pc.memory, pc.screen, {&pc.console, false});
    EXPECT_EQ(pc.console.text, "Q");
    EXPECT_EQ(screenRow(pc.vga, 0, 1), "Q");
    // AH = 4Ch ends the program with AL as its exit code, here 7. dos() reports this by throwing,
    // so if the call returns, the test fails.
    r.ax = 0x4C07;
    try {
        dos(r, pc.memory, pc.screen, {&pc.console, false});
        ADD_FAILURE() << "4Ch returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 7);
    }
}

TEST(DosConsole, ControlsWrapAndScrolling) {
    Vga vga;
    DosConsole screen(vga);
    // A, B, then backspace, so C overwrites B. Carriage return goes back to column 0, D overwrites
    // A, and the bell draws nothing. The row reads DC with the cursor at column 1.
    for (const char ch : std::string("AB\bC\rD\a")) screen.teletype(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(screenRow(vga, 0, 2), "DC");
    EXPECT_EQ(screen.column(), 1);
    for (int i = 0; i < 79; ++i) screen.teletype('x');  // to the end of the row: on to the next
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.column(), 0);
    for (int i = 0; i < 24; ++i) screen.teletype('\n');  // past the bottom: the screen scrolls
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screenRow(vga, 0, 2), screenRow(Vga{}, 0, 2)) << "row 0 scrolled away, row 1 (blank) in its place";
    // Row 24 starts at byte 24 times 160, since each row takes 160 bytes.
    EXPECT_EQ(vga.textMemory()[24 * 160], 0x20);
    EXPECT_EQ(vga.textMemory()[24 * 160 + 1], 0x07) << "the new row is blank, light grey on black";
}

}  // namespace
}  // namespace retrace::machine
