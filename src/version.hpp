// The version of retrace, the commit it was built from (both written at build time), and the
// licence line that --version, a bundle's --help and a web page carry. One place for both
// programs, retrace and the stand-alone player.
#pragma once

namespace retrace {

extern const char* const kVersion;    // the project's version, "MAJOR.MINOR.PATCH"
extern const char* const kGitCommit;  // abbreviated hash, "-dirty" for local changes; "unknown" outside git

inline constexpr const char* kLicenceLine =
    "License GPL-2.0-or-later: free to share and change; there is NO WARRANTY.";

}  // namespace retrace
