// The names of the PC's keys, as key scripts (--keys) and the web player's key() take them:
// the keys of a PC/AT keyboard by name, a..z, 0..9, f1..f12, and sc:XX or sc:E0XX for any make
// code. Plain C++ without exceptions, so that the web player shares the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host {

struct KeyName {
    std::uint8_t make = 0;
    bool extended = false;  // sent after an E0h prefix
};

// The key a name stands for, in any case; nullopt if there is none.
std::optional<KeyName> keyByName(std::string_view name);
// The name of a key by its make code, or sc:XX / sc:E0XX.
std::string keyNameOf(std::uint8_t make, bool extended);
// Every name keyByName knows, for help texts.
std::vector<std::string> keyNames();

// A whole number in a base, all of the text; nullopt otherwise.
std::optional<std::uint64_t> parseWhole(std::string_view s, int base);
std::string lowerCase(std::string_view s);

}  // namespace retrace::host
