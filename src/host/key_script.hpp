// Key scripts for headless runs: "KEY@F,..." presses and releases KEY right after frame F.
//   KEY    a name (esc, kpminus, kpplus, space, a..z, 0..9, minus, equals, lshift, lctrl,
//          lalt, enter, f1..f12, up, ...) or sc:XX / sc:E0XX, a hex make code.
//   +KEY   press only (a held key; pressing it again is a repeat); -KEY release only.
//   F      a frame number, or "start": typed before the program starts.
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
    bool extended = false;
};

// The key a name stands for; nullopt if there is none.
std::optional<KeyName> keyByName(std::string_view name);
// Every name keyByName knows, for help texts.
std::vector<std::string> keyNames();

struct KeyEvent {
    std::int64_t frame = 0;  // -1: before the program starts
    std::vector<std::uint8_t> scanCodes;
};

// Throws InputError naming the item and the reason.
std::vector<KeyEvent> parseKeyScript(std::string_view text);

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

}  // namespace retrace::host
