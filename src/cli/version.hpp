// The version of retrace and the commit it was built from; written at build time.
#pragma once

namespace retrace::cli {

extern const char* const kVersion;    // the project's version, "MAJOR.MINOR.PATCH"
extern const char* const kGitCommit;  // abbreviated hash, "-dirty" for local changes; "unknown" outside git

}  // namespace retrace::cli
