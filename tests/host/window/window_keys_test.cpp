/*
 * Feeds sequences of SDL key events through a WindowKeyFilter and checks, event by event, whether
 * the filter keeps each one from the emulated PC and which window action it reports, if any. The
 * filter keeps state across a sequence: once it has taken a key's press, it also takes that key's
 * repeats and release, even if a modifier was let go in between. Each sequence therefore runs in
 * order through a filter of its own. A second test checks the table of window keys against the
 * help text.
 */
#include "host/window/window_keys.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace retrace::host::window {
namespace {

// One step of a sequence: the event as SDL reports it, with mod an SDL modifier mask such as
// KMOD_LCTRL, and the verdict the filter is expected to give.
struct Event {
    SDL_Scancode key;
    std::uint16_t mod;
    bool down;
    bool repeat;
    bool taken;                          // kept from the PC
    std::optional<WindowAction> action;  // what the window does
};

// A fresh filter for each call keeps one sequence's state out of the next. The event index in each
// message points to the step that differs.
void expectSorted(const char* what, const std::vector<Event>& events) {
    SCOPED_TRACE(what);
    WindowKeyFilter filter;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const auto verdict = filter.sort(e.key, e.mod, e.down, e.repeat);
        EXPECT_EQ(verdict.taken, e.taken) << "event " << i;
        EXPECT_EQ(verdict.action, e.action) << "event " << i;
    }
}

constexpr auto kNone = std::nullopt;

TEST(WindowKeys, TheWindowsKeysNeverReachThePcPressedHeldOrLetGo) {
    expectSorted("F2 pauses once however long it is held",
                 {{SDL_SCANCODE_F2, 0, true, false, true, WindowAction::Pause},
                  {SDL_SCANCODE_F2, 0, true, true, true, kNone},
                  {SDL_SCANCODE_F2, 0, false, false, true, kNone}});
    expectSorted("F3 steps on every repeat", {{SDL_SCANCODE_F3, 0, true, false, true, WindowAction::Step},
                                              {SDL_SCANCODE_F3, 0, true, true, true, WindowAction::Step},
                                              {SDL_SCANCODE_F3, 0, false, false, true, kNone}});
    expectSorted("Tab is the inspector's", {{SDL_SCANCODE_TAB, 0, true, false, true, WindowAction::Inspector},
                                            {SDL_SCANCODE_TAB, 0, false, false, true, kNone}});
    // The F5 release comes with mod 0 and is still taken, because the filter remembers that it
    // took the press. Without that, the PC would get a break code for a make code it never saw.
    expectSorted("Ctrl+F5 with Ctrl let go first: the F5 release is kept too",
                 {{SDL_SCANCODE_LCTRL, KMOD_LCTRL, true, false, false, kNone},
                  {SDL_SCANCODE_F5, KMOD_LCTRL, true, false, true, WindowAction::Screenshot},
                  {SDL_SCANCODE_LCTRL, 0, false, false, false, kNone},
                  {SDL_SCANCODE_F5, 0, false, false, true, kNone}});
    expectSorted("F5 alone is the PC's", {{SDL_SCANCODE_F5, 0, true, false, false, kNone},
                                          {SDL_SCANCODE_F5, 0, true, true, false, kNone},
                                          {SDL_SCANCODE_F5, 0, false, false, false, kNone}});
    // After Alt+Enter, the first Return release is taken and the second goes to the PC. The
    // remembered press is used once and then forgotten.
    expectSorted("Enter is the PC's, Alt+Enter the window's",
                 {{SDL_SCANCODE_RETURN, 0, true, false, false, kNone},
                  {SDL_SCANCODE_RETURN, 0, false, false, false, kNone},
                  {SDL_SCANCODE_RETURN, KMOD_RALT, true, false, true, WindowAction::Fullscreen},
                  {SDL_SCANCODE_RETURN, 0, false, false, true, kNone},
                  {SDL_SCANCODE_RETURN, 0, false, false, false, kNone}});
    // Ctrl held with a letter still goes to the PC, so Ctrl only makes a difference together with
    // a key the window claims, such as F5.
    expectSorted("Esc and letters are the PC's", {{SDL_SCANCODE_ESCAPE, 0, true, false, false, kNone},
                                                  {SDL_SCANCODE_A, KMOD_LCTRL, true, false, false, kNone}});
}

// Each row of windowKeys() must have a real key in its first chord, non-empty help, and its names
// in the default help text. The flag passed to windowKeysHelp decides whether F12 appears.
TEST(WindowKeys, EveryRowHasKeysNamesAndHelpAndABundleLeavesOutTheScreenshot) {
    for (const WindowKey& key : windowKeys()) {
        EXPECT_NE(key.chords[0].key, SDL_SCANCODE_UNKNOWN) << key.names;
        EXPECT_FALSE(key.help.empty()) << key.names;
        EXPECT_NE(windowKeysHelp().find(std::string(key.names)), std::string::npos) << key.names;
    }
    EXPECT_NE(windowKeysHelp(true).find("F12"), std::string::npos);
    EXPECT_EQ(windowKeysHelp(false).find("F12"), std::string::npos);
}

}  // namespace
}  // namespace retrace::host::window
