#include "host/window/window_player.hpp"

#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "host/common/errors.hpp"
#include "host/window/inspector.hpp"
#include "host/window/sdl_keys.hpp"
#include "host/window/sdl_loader.hpp"
#include "host/window/window_keys.hpp"
#include "machine/clock.hpp"
#include "machine/console_font.hpp"
#include "machine/machine.hpp"

namespace retrace::host::window {
namespace {

using SteadyClock = std::chrono::steady_clock;

using machine::kFrameHeight;
using machine::kFramePixels;
using machine::kFrameWidth;
using machine::kPictureHeight;
using machine::kPictureWidth;
constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gSignal = 0;
void noteSignal(int sig) { gSignal = sig; }

// Installs the stop signals' handler for its lifetime.
class StopSignals {
public:
    StopSignals() {
        gSignal = 0;
        struct sigaction action{};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
    }

private:
    std::array<struct sigaction, kStopSignals.size()> previous_{};
};

struct IntervalStats {
    std::size_t count = 0;
    double mean = 0, sd = 0, min = 0, max = 0;  // milliseconds
};

IntervalStats intervals(const std::vector<SteadyClock::time_point>& times) {
    IntervalStats s;
    if (times.size() < 2) return s;
    std::vector<double> ms;
    ms.reserve(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i) {
        ms.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    }
    s.count = ms.size();
    for (const double v : ms) s.mean += v;
    s.mean /= static_cast<double>(ms.size());
    for (const double v : ms) s.sd += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(s.sd / static_cast<double>(ms.size()));
    const auto [lo, hi] = std::ranges::minmax_element(ms);
    s.min = *lo;
    s.max = *hi;
    return s;
}

double cpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(use.ru_utime) + secs(use.ru_stime);
}

// The error bar's shape: at most six rows of 80 characters, so most of the picture shows.
constexpr std::size_t kStatusColumns = kFrameWidth / 8;
constexpr std::size_t kStatusRows = 6;

}  // namespace

std::vector<std::string> statusRows(std::string_view text) {
    return wrapWords(text, kStatusColumns, kStatusRows, std::string_view(&kEllipsis, 1));
}

namespace {

// A status bar over the top or the bottom of a frame, away from the band: white on dark red in
// the text mode's 8x16 font. The frame itself is left as it is.
void drawStatus(std::vector<std::uint32_t>& pixels, const SourcesStatus& status) {
    const auto rows = statusRows(status.text);
    const int height = static_cast<int>(rows.size()) * 16;
    const int top = status.onTop() ? 0 : kFrameHeight - height;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(top) * kFrameWidth, height * kFrameWidth, 0x800000u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        drawText(pixels, kFrameWidth, 0, top + static_cast<int>(r) * 16, rows[r], 0xFFFFFFu);
    }
}

enum class Pace : std::uint8_t { Normal, Fast, Slow };

// The PC's side: takes frames and the player's state and hands out keys on the PC's thread,
// and paces it; the window's thread takes the newest frame, queues keys, pauses, steps and
// restarts the show.
class WindowShow final : public LiveHost {
public:
    WindowShow(Uint32 frameEvent, bool timing)
        : frameEvent_(frameEvent), timing_(timing), completing_(kFramePixels), back_(kFramePixels) {}

    // ---- PC thread ----
    // Asked while paused, on the PC's thread: true when new sources replace the show.
    void whilePaused(std::function<bool()> reloadWanted) { reloadWanted_ = std::move(reloadWanted); }
    // Before each run: the PC's retraces count from 0 again.
    void beginRun(machine::Machine& pc) override {
        pc_ = &pc;
        clock_ = machine::WallClock{};
        eighths_ = 0;
    }

    // The frame number is not needed: the pace decides when each frame is due.
    void waitForRetrace(std::uint64_t /*frame*/) override {
        {
            std::unique_lock lock(mutex_);
            if (paused_ && steps_ == 0) {
                const auto goOn = [this] { return !paused_ || steps_ > 0 || stop_ || restart_ != Restart::None; };
                // New sources are looked for while paused too: they start the show again, running.
                while (!wake_.wait_for(lock, std::chrono::milliseconds(100), goOn)) {
                    if (!reloadWanted_) continue;
                    lock.unlock();
                    const bool reload = reloadWanted_();
                    lock.lock();
                    if (reload) {
                        restart_ = Restart::Reload;
                        paused_ = false;
                    }
                }
                clock_ = machine::WallClock{};  // count afresh from here rather than rush
            }
            if (steps_ > 0) --steps_;
            stopIfAsked();
            // The wall clock is kept in eighths of a frame, so that the pace may change at any
            // frame: 8 a frame as the show runs, 1 fast forward, 32 in slow motion.
            eighths_ += pace_ == Pace::Fast ? 1 : pace_ == Pace::Slow ? 32 : 8;
        }
        clock_.waitForRetrace(eighths_ / 8);
    }

    void frameCompleted(const machine::Frame& frame) override {
        // 32-bit pixels, the renderers' own format: the window's thread uploads them as they are.
        const std::uint8_t* p = frame.rgb;
        for (std::uint32_t& px : completing_) {
            px = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            p += 3;
        }
        completingNumber_ = frame.number;
        if (timing_) {
            std::lock_guard lock(mutex_);
            completed_.push_back(SteadyClock::now());
        }
    }

    // After the frame: the player's state and the reload's status that go with it. The frame is
    // handed to the window only now, so it never shows with another frame's state.
    void frameDone(const machine::Machine& pc, std::uint64_t frame, SourcesStatus status) override {
        InspectorState state = readInspector(pc, frame);
        {
            std::lock_guard lock(mutex_);
            std::swap(completing_, back_);
            backNumber_ = completingNumber_;
            backState_ = std::move(state);
            // The whole text on standard error too: the bar may cut it.
            if (status.text != status_.text) reportStatus(status.text);
            status_ = std::move(status);
            fresh_ = true;
        }
        if (!eventPending_.exchange(true)) {
            SDL_Event e{};
            e.type = frameEvent_;
            SDL_PushEvent(&e);
        }
    }

    void keysAfterFrame(std::int64_t, machine::ScanCodes& out) override {
        std::lock_guard lock(mutex_);
        stopIfAsked();
        while (!keys_.empty() && out.add(keys_.front())) keys_.pop_front();
    }

    // Ends the run at once to start again (new sources).
    void requestRestart(Restart why) override {
        std::lock_guard lock(mutex_);
        restart_ = why;
        stopIfAsked();
    }
    // After a run: why it ended early to start again, if it did, and the request forgotten.
    Restart takeRestart() override {
        std::lock_guard lock(mutex_);
        const Restart why = stop_ ? Restart::None : restart_;
        restart_ = Restart::None;
        return why;
    }

    // ---- window thread ----
    // Swaps the newest frame and its state in; false when none came since the last call.
    bool takeFrame(std::vector<std::uint32_t>& into, std::uint64_t& number, InspectorState& state, SourcesStatus& status) {
        eventPending_ = false;
        std::lock_guard lock(mutex_);
        if (!fresh_) return false;
        std::swap(back_, into);
        std::swap(backState_, state);
        number = backNumber_;
        status = status_;
        fresh_ = false;
        return true;
    }
    void press(const std::vector<std::uint8_t>& codes) {
        std::lock_guard lock(mutex_);
        keys_.insert(keys_.end(), codes.begin(), codes.end());
    }
    // Fast forward or slow motion, or back to the show's own speed; the pace now.
    Pace togglePace(Pace wanted) {
        std::lock_guard lock(mutex_);
        pace_ = pace_ == wanted ? Pace::Normal : wanted;
        return pace_;
    }
    bool togglePause() {
        std::lock_guard lock(mutex_);
        paused_ = !paused_;
        steps_ = 0;
        wake_.notify_all();
        return paused_;
    }
    // One frame on, while paused.
    void step() {
        std::lock_guard lock(mutex_);
        if (!paused_) return;
        ++steps_;
        wake_.notify_all();
    }
    // Starts the show again from its first frame, running.
    void restart() {
        std::lock_guard lock(mutex_);
        restart_ = Restart::Same;
        paused_ = false;
        steps_ = 0;
        wake_.notify_all();
    }
    bool paused() {
        std::lock_guard lock(mutex_);
        return paused_;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    std::vector<SteadyClock::time_point> completionTimes() {
        std::lock_guard lock(mutex_);
        return completed_;
    }

private:
    // With the lock held, on the PC's thread: a close or a restart ends the run at the next retrace.
    void stopIfAsked() {
        if ((stop_ || restart_ != Restart::None) && pc_ != nullptr) pc_->requestStop();
    }

    const Uint32 frameEvent_;
    const bool timing_;
    std::atomic<bool> eventPending_{false};
    machine::Machine* pc_ = nullptr;  // used on the PC's thread only
    machine::WallClock clock_;        // likewise
    std::uint64_t eighths_ = 0;       // likewise: the wall clock's time, in eighths of a frame
    std::function<bool()> reloadWanted_;  // likewise
    std::vector<std::uint32_t> completing_;  // likewise: the frame until its state is read
    std::uint64_t completingNumber_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Pace pace_ = Pace::Normal;
    bool paused_ = false;
    int steps_ = 0;
    Restart restart_ = Restart::None;
    std::vector<std::uint32_t> back_;  // 0x00RRGGBB
    InspectorState backState_;
    SourcesStatus status_;
    bool fresh_ = false;
    std::uint64_t backNumber_ = 0;
    std::deque<std::uint8_t> keys_;
    std::vector<SteadyClock::time_point> completed_;
};

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* panel = nullptr;  // the inspector's, made when first shown
    bool initialised = false;
    SdlWindow() = default;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() {
        if (panel != nullptr) SDL_DestroyTexture(panel);
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (initialised) SDL_Quit();
    }
};

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool openWindow(SdlWindow& w, const WindowOptions& options, std::string& why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options.integerScale ? "nearest" : "linear");
    // Where no display answers, SDL falls back to drivers that show nothing: the show would
    // play in a window no one sees. Those are taken only when asked for by name. A busy X server
    // can refuse a connection for a moment, so the display gets a few tries within a second.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool anyDriver = asked != nullptr && *asked != '\0';
    // Only the kind of display the environment names: SDL would otherwise go on to the others,
    // and Wayland's library prints its complaints about an unset XDG_RUNTIME_DIR to standard
    // error, over our one line.
    const std::string x11 = environmentText("DISPLAY");
    const std::string wayland = environmentText("WAYLAND_DISPLAY");
    if (!anyDriver && x11.empty() != wayland.empty()) SDL_SetHint("SDL_VIDEODRIVER", x11.empty() ? "wayland" : "x11");
    for (int attempt = 1;; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            if (!anyDriver && wayland.empty() && !x11.empty() && sdlLoaded()) {
                why = fmt::format("the X display {} does not answer", x11);
                if (attempt < 4) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    continue;
                }
            }
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool unseen = driver == nullptr ||
                            (!anyDriver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"));
        if (!unseen) break;
        why = fmt::format("the display does not answer: SDL found only its {} driver", driver == nullptr ? "no" : driver);
        SDL_Quit();
        if (attempt == 4) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    w.initialised = true;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth,
                                kPictureHeight, flags);
    if (w.window == nullptr) {
        why = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(w.window, options.integerScale ? kPictureWidth : kPictureWidth / 4,
                             options.integerScale ? kPictureHeight : kPictureHeight / 4);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (w.renderer == nullptr) {
        why = SDL_GetError();
        return false;
    }
    SDL_RenderSetLogicalSize(w.renderer, kPictureWidth, kPictureHeight);
    SDL_RenderSetIntegerScale(w.renderer, options.integerScale ? SDL_TRUE : SDL_FALSE);
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
    if (w.texture == nullptr) {
        why = SDL_GetError();
        return false;
    }
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderPresent(w.renderer);
    return true;
}

void toggleFullscreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

void printStats(const std::string& program, const std::vector<SteadyClock::time_point>& completed,
                const std::vector<SteadyClock::time_point>& presented, double seconds, double cpu) {
    const auto c = intervals(completed);
    const auto p = intervals(presented);
    fmt::print(stderr,
               "{}: {:.1f} s, {} frames completed ({:.3f} Hz), interval mean {:.3f} ms sd {:.3f} ms min {:.3f} ms "
               "max {:.3f} ms\n",
               program, seconds, completed.size(), c.mean > 0 ? 1000.0 / c.mean : 0.0, c.mean, c.sd, c.min, c.max);
    fmt::print(stderr, "{}: {} frames presented, interval mean {:.3f} ms sd {:.3f} ms min {:.3f} ms max {:.3f} ms\n",
               program, presented.size(), p.mean, p.sd, p.min, p.max);
    fmt::print(stderr, "{}: CPU {:.1f}% of one core\n", program, seconds > 0 ? 100.0 * cpu / seconds : 0.0);
}

// Writes the frame on screen as retrace shot does and says where in the title bar; a failure
// goes there and to standard error, and the show goes on.
void saveShot(SDL_Window* window, const WindowOptions& options, const std::vector<std::uint32_t>& frame,
              std::uint64_t number) {
    std::vector<std::uint8_t> rgb(kFramePixels * 3);
    std::uint8_t* p = rgb.data();
    for (const std::uint32_t px : frame) {
        *p++ = static_cast<std::uint8_t>(px >> 16);
        *p++ = static_cast<std::uint8_t>(px >> 8);
        *p++ = static_cast<std::uint8_t>(px);
    }
    const auto path = shotPath(options, number);
    try {
        options.writeShot(path, rgb.data());
        SDL_SetWindowTitle(window, fmt::format("{} - shot: {}", options.title, path.string()).c_str());
    } catch (const InputError& e) {
        fmt::print(stderr, "{}: screenshot: {}\n", options.program, e.what());
        SDL_SetWindowTitle(window, fmt::format("{} - shot failed: {}", options.title, e.what()).c_str());
    }
}

// The window's thread: the frame on show with its state, the inspector beside it, the title,
// and the window's own keys (host/window/window_keys.hpp).
class WindowView {
public:
    WindowView(SdlWindow& w, WindowShow& show, const WindowOptions& options)
        : w_(w), show_(show), options_(options), front_(kFramePixels), shownTitle_(options.title) {}

    // A key event: the window's keys act here, the others go to the PC. True when the window
    // needs drawing again.
    bool key(const SDL_KeyboardEvent& event) {
        const auto& k = event.keysym;
        const bool down = event.type == SDL_KEYDOWN;
        const auto verdict = keys_.sort(k.scancode, k.mod, down, event.repeat != 0);
        if (!verdict.taken) {
            const auto action = !down ? KeyAction::Release : event.repeat != 0 ? KeyAction::Repeat : KeyAction::Press;
            show_.press(scanCodesFor(k.scancode, action));
            return false;
        }
        if (!verdict.action) return false;
        switch (*verdict.action) {
            case WindowAction::Inspector: toggleInspector(); return true;
            case WindowAction::Pause:
                paused_ = show_.togglePause();
                updateTitle();
                if (inspecting_) drawPanel();
                return true;
            case WindowAction::Step: show_.step(); return false;
            case WindowAction::Fast:
            case WindowAction::Slow:
                pace_ = show_.togglePace(*verdict.action == WindowAction::Fast ? Pace::Fast : Pace::Slow);
                updateTitle();
                return false;
            case WindowAction::Restart:
                show_.restart();
                paused_ = false;
                updateTitle();
                return false;
            case WindowAction::Fullscreen: toggleFullscreen(w_.window); return false;
            case WindowAction::Screenshot:
                // The shot's word stays in the title until the title next changes.
                if (haveFrame_ && options_.writeShot) saveShot(w_.window, options_, front_, frontNumber_);
                return false;
        }
        return false;
    }

    // Takes the newest frame from the PC, if one came; true when it did.
    bool takeFrame() {
        if (!show_.takeFrame(front_, frontNumber_, frontState_, status_)) return false;
        paused_ = show_.paused();  // new sources end a pause
        updateTitle();
        if (status_.text.empty()) {
            SDL_UpdateTexture(w_.texture, nullptr, front_.data(), kFrameWidth * 4);
        } else {
            overlaid_ = front_;
            drawStatus(overlaid_, status_);
            SDL_UpdateTexture(w_.texture, nullptr, overlaid_.data(), kFrameWidth * 4);
        }
        if (inspecting_) drawPanel();
        haveFrame_ = true;
        return true;
    }

    void present(bool newFrame) {
        SDL_RenderClear(w_.renderer);
        const SDL_Rect picture{0, 0, kPictureWidth, kPictureHeight};
        const SDL_Rect beside{kPictureWidth, 0, kPanelWidth, kPanelHeight};
        if (haveFrame_) SDL_RenderCopy(w_.renderer, w_.texture, nullptr, inspecting_ ? &picture : nullptr);
        if (inspecting_) SDL_RenderCopy(w_.renderer, w_.panel, nullptr, &beside);
        SDL_RenderPresent(w_.renderer);
        if (options_.stats && newFrame) presented_.push_back(SteadyClock::now());
    }

    [[nodiscard]] const std::vector<SteadyClock::time_point>& presentedTimes() const { return presented_; }

private:
    void updateTitle() {
        std::string title = options_.title;
        if (!status_.text.empty()) title += ": broken save";
        if (pace_ != Pace::Normal) title += pace_ == Pace::Fast ? " (fast forward)" : " (slow motion)";
        if (paused_) title += " (paused)";
        if (title != shownTitle_) SDL_SetWindowTitle(w_.window, title.c_str());
        shownTitle_ = title;
    }

    void drawPanel() {
        if (w_.panel == nullptr) return;
        drawInspector(frontState_, paused_, status_.script.get(), panel_);
        SDL_UpdateTexture(w_.panel, nullptr, panel_.data(), kPanelWidth * 4);
    }

    // The inspector takes a panel beside the picture: the window grows by its width (unless it
    // fills the screen) and the picture keeps its own size.
    void toggleInspector() {
        if (!inspecting_ && w_.panel == nullptr) {
            w_.panel = SDL_CreateTexture(w_.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kPanelWidth,
                                         kPanelHeight);
            if (w_.panel == nullptr) {
                fmt::print(stderr, "{}: no inspector: {}\n", options_.program, SDL_GetError());
                return;
            }
        }
        inspecting_ = !inspecting_;
        const int logicalWidth = kPictureWidth + (inspecting_ ? kPanelWidth : 0);
        if ((SDL_GetWindowFlags(w_.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0) {
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(w_.window, &width, &height);
            SDL_SetWindowSize(w_.window,
                              inspecting_ ? width * logicalWidth / kPictureWidth
                                          : width * kPictureWidth / (kPictureWidth + kPanelWidth),
                              height);
        }
        SDL_RenderSetLogicalSize(w_.renderer, logicalWidth, kPictureHeight);
        if (inspecting_) drawPanel();
    }

    SdlWindow& w_;
    WindowShow& show_;
    const WindowOptions& options_;
    WindowKeyFilter keys_;
    std::vector<std::uint32_t> front_;
    std::uint64_t frontNumber_ = 0;
    InspectorState frontState_;
    std::vector<std::uint32_t> overlaid_;
    std::vector<std::uint32_t> panel_;
    SourcesStatus status_;
    std::string shownTitle_;
    bool inspecting_ = false;
    Pace pace_ = Pace::Normal;
    bool paused_ = false;
    bool haveFrame_ = false;
    std::vector<SteadyClock::time_point> presented_;
};

}  // namespace

std::filesystem::path shotPath(const WindowOptions& options, std::uint64_t frame) {
    return options.shotsDir / fmt::format("{}-{:06}.png", options.shotName, frame);
}

bool showErrorDialog(const std::string& title, const std::string& message) {
    if (!displayAvailable()) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::optional<WindowResult> playInWindow(std::span<const std::uint8_t, player::content::kImageSize> image,
                                         machine::ConsoleOutput* console, const WindowOptions& options, std::string& why) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL on this thread opens a D-Bus connection (to keep the screen saver off) whose memory
    // libdbus keeps for the process's life, past the unloading of the library. The PC's
    // thread, which runs the project's code, stays checked for leaks.
    const __lsan::ScopedDisabler keptByLibdbus;
#endif
    SdlWindow w;
    if (!openWindow(w, options, why)) return std::nullopt;
    const Uint32 frameEvent = SDL_RegisterEvents(2);
    const Uint32 finishedEvent = frameEvent + 1;
    StopSignals signals;

    WindowShow show(frameEvent, options.stats);
    WindowResult result;
    std::exception_ptr failure;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;

    const auto started = SteadyClock::now();
    const double cpuAtStart = cpuSeconds();
    // The PC's thread: runs the show, and again on the same PC, in this window, whenever it is
    // restarted or new sources replace it.
    std::thread pc([&] {
        try {
            if (options.reload != nullptr) show.whilePaused(options.reload->restart);
            result.outcome = runLiveShow(image, show, {console, options.keyLog, options.reload, options.sources});
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneCv.notify_all();
        SDL_Event e{};
        e.type = finishedEvent;
        SDL_PushEvent(&e);
    });

    WindowView view(w, show, options);
    bool finished = false;
    while (!finished && !result.closed) {
        SDL_Event e;
        bool frame = false;
        bool redraw = false;
        if (SDL_WaitEventTimeout(&e, 50) != 0) {
            do {
                if (e.type == frameEvent) {
                    frame = true;
                } else if (e.type == finishedEvent) {
                    finished = true;
                } else if (e.type == SDL_QUIT) {
                    result.closed = true;
                } else if (e.type == SDL_WINDOWEVENT) {
                    redraw = true;
                } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                    redraw = view.key(e.key) || redraw;
                }
            } while (SDL_PollEvent(&e) != 0);
        }
        if (gSignal != 0) {
            result.closed = true;
            result.signal = gSignal;
        }
        if (finished || result.closed) break;
        if (frame && view.takeFrame()) redraw = true;
        if (redraw) view.present(frame);
    }

    if (!finished) {
        // Closed: the PC stops at its next retrace. A program that never waits for one again
        // cannot be stopped, so the process ends without it.
        show.stop();
        std::unique_lock lock(doneMutex);
        if (!doneCv.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) {
            std::fflush(stdout);
            std::_Exit(result.signal != 0 ? 128 + result.signal : 0);
        }
    }
    pc.join();
    if (failure) std::rethrow_exception(failure);
    if (options.stats) {
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
        printStats(options.program, show.completionTimes(), view.presentedTimes(), seconds, cpuSeconds() - cpuAtStart);
    }
    return result;
}

}  // namespace retrace::host::window
