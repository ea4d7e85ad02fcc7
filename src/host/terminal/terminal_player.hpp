// Plays an intro in the terminal: the picture in 24-bit colour half blocks scaled to the
// terminal's size, on the alternate screen, with the keys read from the terminal. The show
// keeps the display's 70.086 Hz; a writer thread draws the newest frame whenever the terminal
// has taken the last one, so a slow terminal drops frames instead of slowing the show.
//
// The terminal is restored (colours, cursor, main screen, input modes) on every way out: the
// end of the show, an exception, and SIGINT, SIGTERM, SIGHUP and SIGQUIT, which then end the
// program at once. Ctrl+Z is switched off while the show runs.
#pragma once

#include <cstdint>
#include <span>

#include "host/session/key_script.hpp"
#include "host/session/live_show.hpp"
#include "machine/host_interfaces.hpp"

namespace retrace::host::terminal {

// True when a terminal to play in can be opened: the controlling terminal (/dev/tty), or
// where /dev/tty is missing, standard input if it is a terminal open for reading and writing.
bool terminalAvailable();

// Throws InputError when there is no terminal. keyLog, when given, keeps the keys the show
// was given, to replay the session (those of the last run). With reload, the show starts again
// on reload->image() in the same terminal whenever reload->restart() asks, and its status
// shows over the top or bottom rows, away from the band. With sources, each run may seek.
RunOutcome playInTerminal(std::span<const std::uint8_t, player::content::kImageSize> image,
                          machine::ConsoleOutput* console, KeyLog* keyLog = nullptr,
                          const LiveReload* reload = nullptr, const ShowSources* sources = nullptr);

}  // namespace retrace::host::terminal
