/*
 * Opens a library by role from a list of candidate file names, and looks up symbols in it. A role
 * named in RETRACE_HIDE_LIBRARIES fails at once, as if the library were absent.
 */
#include "host/common/dynamic_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace retrace::host {
namespace {

// Matches role against each comma-separated item exactly, so "sdl" does not match "sdl2". Empty
// items are skipped over.
bool hidden(std::string_view role) {
    const char* list = std::getenv("RETRACE_HIDE_LIBRARIES");
    if (list == nullptr) return false;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == role) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

void* openLibrary(std::string_view role, std::initializer_list<const char*> files, std::string& error) {
    error.clear();
    for (const char* file : files) {
        // A hidden role fails on the first candidate and names that file.
        if (hidden(role)) {
            error = std::string(file) + ": hidden by RETRACE_HIDE_LIBRARIES";
            return nullptr;
        }
        if (void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL)) return library;
        // Only the first failure's reason is kept, with the file name used when the loader gives
        // none.
        if (error.empty()) {
            const char* why = ::dlerror();
            error = why != nullptr ? why : file;
        }
    }
    return nullptr;
}

void* librarySymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

}  // namespace retrace::host
