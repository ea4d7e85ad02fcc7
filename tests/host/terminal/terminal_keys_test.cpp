#include "host/terminal/terminal_keys.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace retrace::host::terminal {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes keys(std::string_view input) {
    return scanCodesForInput({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
}

TEST(TerminalKeys, CharactersBecomePressAndReleaseOfTheirKey) {
    struct Case {
        std::string_view input;
        Bytes codes;
    };
    const Case cases[] = {
        {"\x1b", {0x01, 0x81}},
        {"\x1b\x1b", {0x01, 0x81, 0x01, 0x81}},
        {"-", {0x4A, 0xCA}},  // keypad minus and plus, the keys the show listens to
        {"+", {0x4E, 0xCE}},
        {"a", {0x1E, 0x9E}},
        {"Q", {0x10, 0x90}},
        {"1", {0x02, 0x82}},
        {"\r", {0x1C, 0x9C}},
        {"-+", {0x4A, 0xCA, 0x4E, 0xCE}},
        {"\x1b[A", {}},  // arrow up: an escape sequence, not Esc
        {"\x1b[15~", {}},
        {"\x1b[1;5A-", {0x4A, 0xCA}},
        {"\x1bOm", {0x4A, 0xCA}},  // application keypad
        {"\x1bOk", {0x4E, 0xCE}},
        {"\x1bOP", {}},
        // Esc and a key in one read (typed fast, or batched over a slow link): both keys.
        {"\x1b" "a", {0x01, 0x81, 0x1E, 0x9E}},
        {"\x1b\r", {0x01, 0x81, 0x1C, 0x9C}},
        {"\x01\x03", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.input), c.codes) << c.input;
}

}  // namespace
}  // namespace retrace::host::terminal
