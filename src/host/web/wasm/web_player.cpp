// The player on a web page, as a WebAssembly module with a handful of C exports that
// retrace.js drives. The trick: the page owns the clock. It asks for frames up to a number;
// the PC runs on virtual time until it has completed them and then waits where it asks for
// the keys of that moment (right after the frame). Waiting means leaving the module with the
// program's stack put aside, which binaryen's asyncify pass makes possible: it instruments the
// calls that lead to the import `pause`, and the page's next call puts the stack back. The end
// of the program unwinds the same way (the import `leave`) and is never resumed; the page then
// starts a fresh instance for another run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session/key_notation.hpp"
#include "machine/host_interfaces.hpp"
#include "machine/machine.hpp"
#include "machine/vga.hpp"
#include "player/content/content_image.hpp"
#include "player/show.hpp"

extern "C" {
__attribute__((import_module("retrace"), import_name("pause"))) void retraceHostPause();
__attribute__((import_module("retrace"), import_name("leave"))) void retraceHostLeave();
}

namespace retrace::host::web {
namespace {

using machine::Vga;

// The page's side of the PC: frames up to the one it asked for, keys as it sends them.
class PagePacing final : public machine::FrameSink, public machine::KeySource, public machine::ConsoleOutput {
public:
    [[nodiscard]] bool wantsPixels() const override { return false; }
    void frameCompleted(const machine::Frame& frame) override {
        // Only the frame that will be on show is scanned out, unless every frame is wanted.
        if (scanEveryFrame || frame.number + 1 == target) frame.vga->scanOutRgba(rgba.data(), frame.number);
    }
    void keysAfterFrame(std::int64_t frame, machine::ScanCodes& out) override {
        if (frame + 1 >= static_cast<std::int64_t>(target)) retraceHostPause();  // back on the page's next call
        // A key script's keys as `retrace record --keys` delivers them, then the page's.
        if (script) script->keysAfterFrame(frame, out);
        // What does not fit into this frame's bytes comes after the next one.
        std::size_t taken = 0;
        while (taken < keys.size() && out.add(keys[taken])) ++taken;
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    void write(std::span<const std::uint8_t> bytes) override { output.insert(output.end(), bytes.begin(), bytes.end()); }

    std::uint64_t target = 0;  // frames to complete before the PC waits for the page
    std::optional<host::KeyScript> script;
    bool scanEveryFrame = false;
    std::vector<std::uint8_t> keys;    // scan codes for the PC right after the next frame
    std::vector<std::uint8_t> output;  // the program's standard output (its exit text)
    std::array<std::uint8_t, Vga::kFrameRgbaBytes> rgba{};
};

struct Run {
    std::array<std::uint8_t, player::content::kImageSize> image{};
    PagePacing pacing;
    // Output is redirected so that the exit text reaches the page and leaves the text screen
    // as the end screen put it, as a window player shows it.
    machine::Machine pc{machine::MachineHost{nullptr, &pacing, &pacing, &pacing, true}};
    bool started = false;
    std::optional<int> exitCode;  // set when the program has ended
};

Run* run() {
    static Run* const instance = new Run();  // lives as long as the module instance
    return instance;
}

}  // namespace
}  // namespace retrace::host::web

namespace retrace::machine {

// The web build has no C++ exceptions: the end of the program is recorded, and the page
// unwinds the program's stack (see above).
void leaveProgram(std::optional<int> exitCode) {
    auto* r = host::web::run();
    r->exitCode = exitCode;  // none: stopped (the page never asks for that)
    retraceHostLeave();
    __builtin_unreachable();
}

}  // namespace retrace::machine

using retrace::host::web::run;

extern "C" {

// Where the page puts the content image before the first retrace_run.
__attribute__((export_name("retrace_image"))) std::uint8_t* retraceImage() { return run()->image.data(); }

__attribute__((export_name("retrace_set_target"))) void retraceSetTarget(double frames) {
    run()->pacing.target = static_cast<std::uint64_t>(frames);
}

__attribute__((export_name("retrace_scan_every_frame"))) void retraceScanEveryFrame(int on) {
    run()->pacing.scanEveryFrame = on != 0;
}

// Runs the PC until it has completed the target's frames or the program ends (the page learns
// which from the import it gets: pause or leave). The first call loads the program.
__attribute__((export_name("retrace_run"))) void retraceRun() {
    auto* r = run();
    if (!r->started) {
        r->started = true;
        retrace::player::loadProgram(r->pc, r->image);
        if (r->pacing.script) {
            // A key script's "start" keys are typed before the program starts.
            retrace::machine::ScanCodes ahead;
            for (const std::uint8_t b : r->pacing.script->typedAhead()) ahead.add(b);
            r->pc.raiseKeys(ahead);
        }
        r->pc.run([](retrace::machine::Machine& pc) { retrace::player::runProgram(pc); });
        r->exitCode = 0;  // a program that returns ends as if with code 0
        retraceHostLeave();
    }
}


__attribute__((export_name("retrace_key"))) void retraceKey(int scanCode) {
    run()->pacing.keys.push_back(static_cast<std::uint8_t>(scanCode));
}

// A key script in the --keys notation for a run not yet started: 0, or the length of the error
// message at retrace_keys_error().
namespace {
std::string keysError;
}
__attribute__((export_name("retrace_keys"))) int retraceKeys(const char* text, int length) {
    auto* r = run();
    if (r->started || length < 0) return -1;
    auto events = retrace::host::parseKeyItems(std::string_view(text, static_cast<std::size_t>(length)), keysError);
    if (!events) return static_cast<int>(keysError.size());
    r->pacing.script.emplace(*events);
    return 0;
}
__attribute__((export_name("retrace_keys_error"))) const char* retraceKeysError() { return keysError.c_str(); }

// A key's make code by its name in the --keys notation, written into the name buffer first:
// the code, plus 100h for a key that comes after an E0h prefix; -1 for no such key.
namespace {
std::array<char, 32> keyNameBuffer{};
}
__attribute__((export_name("retrace_key_name"))) char* retraceKeyName() { return keyNameBuffer.data(); }
__attribute__((export_name("retrace_key_code"))) int retraceKeyCode(int length) {
    if (length < 0 || length > static_cast<int>(keyNameBuffer.size())) return -1;
    const auto key = retrace::host::keyByName(std::string_view(keyNameBuffer.data(), static_cast<std::size_t>(length)));
    return key ? key->make + (key->extended ? 0x100 : 0) : -1;
}

__attribute__((export_name("retrace_frames"))) double retraceFrames() {
    return static_cast<double>(run()->pc.framesCompleted());
}

// The last frame scanned out: 640x400 RGBA rows.
__attribute__((export_name("retrace_rgba"))) std::uint8_t* retraceRgba() { return run()->pacing.rgba.data(); }

// Scans out what the display shows now as frame `number` (after the end: the end screen,
// whose blinking follows the frame number).
__attribute__((export_name("retrace_scan"))) void retraceScan(double number) {
    auto* r = run();
    r->pc.vga().scanOutRgba(r->pacing.rgba.data(), static_cast<std::uint64_t>(number));
}

// The 80x25 text screen: character and attribute bytes, 4000 in all.
__attribute__((export_name("retrace_text"))) std::uint8_t* retraceText() {
    return run()->pc.vga().textMemory().data();
}
__attribute__((export_name("retrace_exit_code"))) int retraceExitCode() { return run()->exitCode.value_or(-1); }
__attribute__((export_name("retrace_output"))) std::uint8_t* retraceOutput() { return run()->pacing.output.data(); }
__attribute__((export_name("retrace_output_size"))) int retraceOutputSize() {
    return static_cast<int>(run()->pacing.output.size());
}

}  // extern "C"
