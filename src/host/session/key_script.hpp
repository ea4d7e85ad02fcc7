// Key scripts for headless runs: "KEY@F,..." presses and releases KEY right after frame F.
//   KEY    a name (esc, kpminus, kpplus, space, a..z, 0..9, minus, equals, lshift, lctrl,
//          lalt, enter, f1..f12, up, ...) or sc:XX / sc:E0XX, a hex make code; or raw:XX,
//          the one byte XX delivered to port 60h by itself (a prefix, a stray break code),
//          which takes no + or -.
//   +KEY   press only (a held key; pressing it again is a repeat); -KEY release only.
//   F      a frame number, or "start": typed before the program starts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/key_notation.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host {

// Throws InputError naming the item and the reason.
std::vector<KeyEvent> parseKeyScript(std::string_view text);

// A key file's bounds: far more than any session's keys (a key a frame for a whole day is
// about 6 million items); beyond them a file is refused rather than read into memory.
inline constexpr std::size_t kMaxKeyFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxKeyItems = 1'000'000;

// A key file's items (separated by commas or white space) joined with commas, for
// parseKeyScript. Each item is checked where it stands, so that an error names the file, the
// line and the column ("PATH:LINE:COLUMN: ..."); bytes outside the notation are refused before
// they reach a message. Throws InputError, also for a file without keys.
std::string keyFileScript(std::span<const std::uint8_t> bytes, std::string_view path);

// The key script that delivers these events: named keys where a press, a release or both
// spell one, raw:XX for any other byte. parseKeyScript(keyScriptText(e)) delivers the same
// bytes after the same frames.
std::string keyScriptText(const std::vector<KeyEvent>& events);

// Passes on the keys of a live source (a window, a terminal) and keeps what it delivered
// with the frames, for a key script that replays the session exactly. Nothing is asked of the
// live source at retrace 0 (a key script cannot deliver there): a key pressed that early goes
// after frame 0.
class KeyLog final : public machine::KeySource {
public:
    void attach(machine::KeySource& live) { live_ = &live; }
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override;
    [[nodiscard]] bool exhausted() const override { return live_ != nullptr && live_->exhausted(); }
    [[nodiscard]] const std::vector<KeyEvent>& events() const { return events_; }

private:
    machine::KeySource* live_ = nullptr;
    std::vector<KeyEvent> events_;
};

}  // namespace retrace::host
