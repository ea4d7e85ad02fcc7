// What every run of the command shares: standard descriptors that are always open, failures
// that end in one line and a documented status, and output that is known to have arrived.
#pragma once

#include <string>
#include <string_view>

#include <string_view>

namespace retrace::cli {

// Exit statuses, as --help states them.
inline constexpr int kExitFailed = 1;  // one line on standard error says what, where and why
inline constexpr int kExitUsage = 2;   // the command line itself is wrong
// The statuses in words: the footer of --help and the man page's EXIT STATUS.
inline constexpr const char* kExitStatusText =
    "0 done; 1 failed, with one line on standard error saying what, where and why (check: a limit is broken); 2 the "
    "command line is wrong, with one line naming the fault.";

// Takes descriptors 0-2 where they are closed, so that no file opened later lands there (and
// receives what is printed). Standard output or error taken here refuses writes, and the loss
// is reported rather than passed over. Call first.
void openStandardDescriptors();

// Failures reported from here on also show in a dialog box when standard error is no terminal:
// for runs started from a desktop, whose user never sees standard error.
void reportFailuresInDialog();

// Text as one line: a newline shows as \n, other control characters as \xHH (names from
// outside, such as a file named with a line break, never break a line of ours).
std::string oneLine(std::string_view text);

// "retrace: MESSAGE" as one line (control characters shown escaped); returns status.
int reportFailure(std::string_view message, int status);

// Flushes standard output: a failed or lost write turns a success into a failure.
int finishOutput(int status);

}  // namespace retrace::cli
