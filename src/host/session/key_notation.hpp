// The key script notation (--keys, and the web player's keys and key()): the PC's keys by
// name (the keys of a PC/AT keyboard, a..z, 0..9, f1..f12, and sc:XX or sc:E0XX for any make
// code), items KEY@FRAME, and their delivery after their frames. Plain C++ without exceptions
// or formatting libraries, so that the web player shares it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_interfaces.hpp"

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

struct KeyEvent {
    std::int64_t frame = 0;  // -1: before the program starts
    std::vector<std::uint8_t> scanCodes;
};

// The items of a key script ("esc@300,+space@20,-space@40,raw:E0@50,a@start"), or nullopt
// with `error` saying which item is wrong and why ("--keys: 'x@1': unknown key 'x' ...").
std::optional<std::vector<KeyEvent>> parseKeyItems(std::string_view text, std::string& error);

// Delivers a key script's events after their frames; those of "start" are typed ahead.
class KeyScript final : public machine::KeySource {
public:
    explicit KeyScript(const std::vector<KeyEvent>& events);
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override;
    [[nodiscard]] bool exhausted() const override;
    // The scan codes typed before the program starts.
    [[nodiscard]] const std::vector<std::uint8_t>& typedAhead() const { return typedAhead_; }
    [[nodiscard]] std::int64_t lastFrame() const;

private:
    std::multimap<std::int64_t, std::vector<std::uint8_t>> byFrame_;
    std::vector<std::uint8_t> typedAhead_;
    std::int64_t delivered_ = -2;
};

// A whole number in a base, all of the text; nullopt otherwise.
std::optional<std::uint64_t> parseWhole(std::string_view s, int base);
std::string lowerCase(std::string_view s);

}  // namespace retrace::host
