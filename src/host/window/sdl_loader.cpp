// The window player's SDL functions, for retrace and the stand-alone player, which link no SDL:
// the first SDL_Init loads the system's libSDL2 and every call goes through it. Where SDL cannot
// be loaded, SDL_Init fails with a reason that names the package to install, so the show plays
// in the terminal; the programs themselves start without SDL.
//
// Only the functions the hosts call are here; a new call there is a link error here.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/common/dynamic_library.hpp"
#include "host/window/sdl_loader.hpp"

namespace {

// The one list of functions, expanded twice: into the pointer members of Sdl and into the binding
// steps of load(), so a name added here gets both; it also needs a forwarding definition below.
#define RETRACE_SDL_FUNCTIONS(X)                                                                                       \
    X(SDL_Init)                                                                                                        \
    X(SDL_Quit)                                                                                                        \
    X(SDL_GetError)                                                                                                    \
    X(SDL_GetCurrentVideoDriver)                                                                                       \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_CreateWindow)                                                                                                \
    X(SDL_DestroyWindow)                                                                                               \
    X(SDL_GetWindowFlags)                                                                                              \
    X(SDL_SetWindowFullscreen)                                                                                         \
    X(SDL_SetWindowMinimumSize)                                                                                        \
    X(SDL_GetWindowSize)                                                                                               \
    X(SDL_SetWindowSize)                                                                                               \
    X(SDL_SetWindowTitle)                                                                                              \
    X(SDL_ShowCursor)                                                                                                  \
    X(SDL_CreateRenderer)                                                                                              \
    X(SDL_DestroyRenderer)                                                                                             \
    X(SDL_RenderSetLogicalSize)                                                                                        \
    X(SDL_RenderSetIntegerScale)                                                                                       \
    X(SDL_SetRenderDrawColor)                                                                                          \
    X(SDL_RenderClear)                                                                                                 \
    X(SDL_RenderCopy)                                                                                                  \
    X(SDL_RenderPresent)                                                                                               \
    X(SDL_CreateTexture)                                                                                               \
    X(SDL_DestroyTexture)                                                                                              \
    X(SDL_UpdateTexture)                                                                                               \
    X(SDL_RegisterEvents)                                                                                              \
    X(SDL_PushEvent)                                                                                                   \
    X(SDL_PollEvent)                                                                                                   \
    X(SDL_WaitEventTimeout)                                                                                            \
    X(SDL_ShowSimpleMessageBox)

// The resolved function table; each pointer takes its type from SDL.h's declaration through
// decltype, so a signature that differs from the header cannot be stored.
struct Sdl {
#define RETRACE_SDL_POINTER(name) decltype(&::name) name = nullptr;
    RETRACE_SDL_FUNCTIONS(RETRACE_SDL_POINTER)
#undef RETRACE_SDL_POINTER
    bool loaded = false;
    std::string error;  // why it is not loaded
};

// Builds the table by value; sdl() keeps the result.
Sdl load() {
    Sdl sdl;
    // SDL 2.0.5 is the first with every function above.
    void* library = retrace::host::openLibrary("sdl", {"libSDL2-2.0.so.0", "libSDL2.so"}, sdl.error);
    if (library == nullptr) {
        sdl.error = "SDL 2 is not installed (" + sdl.error + "): install the Debian package libsdl2-2.0-0";
        return sdl;
    }
// Binding stops at the first missing symbol and names it in the error.
#define RETRACE_SDL_RESOLVE(name)                                                                                      \
    if (!retrace::host::bindSymbol(sdl.name, {library}, #name)) {                                                      \
        sdl.error = "the system's SDL is older than 2.0.5: it has no " #name;                                          \
        return sdl;                                                                                                    \
    }
    RETRACE_SDL_FUNCTIONS(RETRACE_SDL_RESOLVE)
#undef RETRACE_SDL_RESOLVE
    sdl.loaded = true;
    // Clears any text openLibrary left, so error is empty on success.
    sdl.error.clear();
    return sdl;
}

const Sdl& sdl() {
    // A function-local static: load runs on the first call from any wrapper, and C++ makes that
    // first initialisation thread-safe; a failed load is kept too, so it is never tried again.
    static const Sdl loaded = load();
    return loaded;
}

// Every call but SDL_Init, SDL_GetError, SDL_SetHint, SDL_Quit and SDL_ShowSimpleMessageBox comes
// after SDL_Init succeeded.
const Sdl& ready() {
    const Sdl& s = sdl();
    // Aborts with a message rather than calling through a null pointer.
    if (!s.loaded) {
        std::fputs("retrace: an SDL function was called without SDL\n", stderr);
        std::abort();
    }
    return s;
}

}  // namespace

// Calls sdl(), so it loads SDL on first use.
bool retrace::host::window::sdlLoaded() { return sdl().loaded; }

extern "C" {

// Without SDL this fails with -1, as a failed SDL_Init does, so callers take their usual failure
// path; SDL_GetError then gives the load reason.
int SDL_Init(Uint32 flags) { return sdl().loaded ? sdl().SDL_Init(flags) : -1; }
void SDL_Quit() {
    if (sdl().loaded) sdl().SDL_Quit();
}
// Before a successful load this returns the saved reason, whose storage lives as long as the
// static table.
const char* SDL_GetError() { return sdl().loaded ? sdl().SDL_GetError() : sdl().error.c_str(); }
// The calls allowed before SDL_Init test loaded themselves instead of going through ready(), so
// they never abort.
SDL_bool SDL_SetHint(const char* name, const char* value) { return sdl().loaded ? sdl().SDL_SetHint(name, value) : SDL_FALSE; }

// From here each wrapper goes through ready(), so a call made without SDL aborts instead of
// failing quietly.
const char* SDL_GetCurrentVideoDriver() { return ready().SDL_GetCurrentVideoDriver(); }

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    return ready().SDL_CreateWindow(title, x, y, w, h, flags);
}
void SDL_DestroyWindow(SDL_Window* window) { ready().SDL_DestroyWindow(window); }
Uint32 SDL_GetWindowFlags(SDL_Window* window) { return ready().SDL_GetWindowFlags(window); }
int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) { return ready().SDL_SetWindowFullscreen(window, flags); }
void SDL_SetWindowMinimumSize(SDL_Window* window, int w, int h) { ready().SDL_SetWindowMinimumSize(window, w, h); }
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) { ready().SDL_GetWindowSize(window, w, h); }
void SDL_SetWindowSize(SDL_Window* window, int w, int h) { ready().SDL_SetWindowSize(window, w, h); }
void SDL_SetWindowTitle(SDL_Window* window, const char* title) { ready().SDL_SetWindowTitle(window, title); }
int SDL_ShowCursor(int toggle) { return ready().SDL_ShowCursor(toggle); }

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    return ready().SDL_CreateRenderer(window, index, flags);
}
void SDL_DestroyRenderer(SDL_Renderer* renderer) { ready().SDL_DestroyRenderer(renderer); }
int SDL_RenderSetLogicalSize(SDL_Renderer* renderer, int w, int h) { return ready().SDL_RenderSetLogicalSize(renderer, w, h); }
int SDL_RenderSetIntegerScale(SDL_Renderer* renderer, SDL_bool enable) {
    return ready().SDL_RenderSetIntegerScale(renderer, enable);
}
int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    return ready().SDL_SetRenderDrawColor(renderer, r, g, b, a);
}
int SDL_RenderClear(SDL_Renderer* renderer) { return ready().SDL_RenderClear(renderer); }
int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src, const SDL_Rect* dst) {
    return ready().SDL_RenderCopy(renderer, texture, src, dst);
}
void SDL_RenderPresent(SDL_Renderer* renderer) { ready().SDL_RenderPresent(renderer); }

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    return ready().SDL_CreateTexture(renderer, format, access, w, h);
}
void SDL_DestroyTexture(SDL_Texture* texture) { ready().SDL_DestroyTexture(texture); }
int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    return ready().SDL_UpdateTexture(texture, rect, pixels, pitch);
}

// Event calls pass SDL's own event structures through unchanged.
Uint32 SDL_RegisterEvents(int count) { return ready().SDL_RegisterEvents(count); }
int SDL_PushEvent(SDL_Event* event) { return ready().SDL_PushEvent(event); }
int SDL_PollEvent(SDL_Event* event) { return ready().SDL_PollEvent(event); }
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) { return ready().SDL_WaitEventTimeout(event, timeout); }

// Needs no SDL_Init: the one call that may come without a window, to tell a desktop user why.
int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window* window) {
    // Without SDL it returns -1 and no box is shown.
    return sdl().loaded ? sdl().SDL_ShowSimpleMessageBox(flags, title, message, window) : -1;
}

}  // extern "C"
