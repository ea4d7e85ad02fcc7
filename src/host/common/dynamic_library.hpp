// Libraries loaded when a feature first asks for them (SDL 2 for a window, FFmpeg for videos,
// libarchive for archives),
// so that retrace and the stand-alone player start, and do all else, without them: they link
// only the C library family, and a missing library costs only its feature, with one line that
// names the Debian package to install.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace retrace::host {

// Opens the first of `files` that loads and returns its handle; nullptr, with the loader's
// reason in `error`, when none does. A role listed in the environment variable
// RETRACE_HIDE_LIBRARIES (comma-separated: "sdl", "ffmpeg", "archive") is taken as not installed:
// the tests use it to play a machine without the library.
void* openLibrary(std::string_view role, std::initializer_list<const char*> files, std::string& error);

// The address of `symbol` in `library`, or nullptr.
void* librarySymbol(void* library, const char* symbol);

// Points `function` at `name` in the first of `libraries` that has it; false when none does.
template <typename Function>
bool bindSymbol(Function*& function, std::initializer_list<void*> libraries, const char* name) {
    for (void* library : libraries) {
        if (void* symbol = librarySymbol(library, name)) {
            function = reinterpret_cast<Function*>(symbol);
            return true;
        }
    }
    return false;
}

}  // namespace retrace::host
