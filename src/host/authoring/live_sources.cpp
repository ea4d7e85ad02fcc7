/*
 * Packs a source folder and keeps the packed image current as the folder's files change. The
 * constructor packs once, then opens a non-blocking inotify descriptor and watches the folder.
 * poll checks whether a different folder now stands at the path, reads all waiting events, and
 * packs again once kQuiet has passed since the last event. wait repeats poll until a pack has run
 * or the timeout ends. pending_, lastEvent_ and packs_ carry the state shared between these steps,
 * and error_ holds the last failed pack's message.
 */
#include "host/authoring/live_sources.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"

namespace retrace::host::authoring {
namespace {

// Editors save in several steps (write a temporary file, rename it): pack once they are done.
constexpr std::chrono::milliseconds kQuiet{80};

}  // namespace

LiveSources::LiveSources(std::filesystem::path folder, const PackOptions& options)
    : folder_(std::move(folder)), options_(options) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
        throw InputError(fmt::format("{}: --watch takes a source folder", folder_.string()));
    }
    // Packing comes before the inotify descriptor is opened, so a pack that throws leaves nothing
    // to close.
    auto first = packForShow(folder_, options_);
    script_ = scriptMapOf(first);
    image_ = std::move(first.image);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw InputError(fmt::format("{}: cannot watch for changes: {}", folder_.string(), std::strerror(errno)));
    followFolder();
    if (watch_ < 0) {
        // errno still holds the failure of the stat or inotify_add_watch call inside followFolder;
        // it is saved before close can overwrite it.
        const int err = errno;
        ::close(fd_);
        throw InputError(fmt::format("{}: cannot watch for changes: {}", folder_.string(), std::strerror(err)));
    }
    // followFolder marks a pack as pending whenever it starts a watch, but the image was packed
    // just above, so the mark is cleared to avoid packing twice.
    pending_ = false;
}

bool LiveSources::followFolder() {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) return false;  // gone for now: wait for it to come back
    // The same device and inode mean the same folder still stands at the path, so the existing
    // watch is kept.
    if (watch_ >= 0 && st.st_dev == device_ && st.st_ino == inode_) return false;
    if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);  // fails harmlessly where the old folder is gone
    watch_ = ::inotify_add_watch(fd_, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MODIFY);
    if (watch_ < 0) return false;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // A folder newly at the path may hold other sources than the ones packed, so a pack is
    // scheduled for after the quiet period.
    pending_ = true;
    lastEvent_ = std::chrono::steady_clock::now();
    return true;
}

LiveSources::~LiveSources() {
    if (fd_ >= 0) ::close(fd_);
}

bool LiveSources::drainEvents() {
    // The events are never parsed: any bytes read count as a change to the folder.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) break;  // EAGAIN: nothing more waiting
        any = true;
    }
    if (any) {
        pending_ = true;
        lastEvent_ = std::chrono::steady_clock::now();
    }
    return any;
}

bool LiveSources::repack() {
    pending_ = false;
    // Every attempt is counted, failed or not, so wait can tell that a pack ran even when repack
    // returns false.
    ++packs_;
    try {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder_, ec)) {
            error_ = fmt::format("{}: the folder is gone", folder_.string());
            return false;
        }
        auto packed = packForShow(folder_, options_);
        error_.clear();
        script_ = scriptMapOf(packed);  // taken when the next run starts
        // The script map is still replaced, but identical bytes do not count as a new image.
        if (packed.image == image_) return false;
        image_ = std::move(packed.image);
        return true;
    } catch (const InputError& e) {
        error_ = e.what();
        return false;
    }
}

bool LiveSources::poll() {
    followFolder();
    drainEvents();
    // Each event moves lastEvent_ forward, so a burst of saves leads to one pack. For example,
    // with the last event at t, a poll at t+50 ms returns false and a poll at t+80 ms or later
    // packs.
    if (!pending_ || std::chrono::steady_clock::now() - lastEvent_ < kQuiet) return false;
    return repack();
}

bool LiveSources::wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const auto packsBefore = packs_;
    for (;;) {
        if (poll()) return true;
        const auto now = std::chrono::steady_clock::now();
        // A pack that ran but gave no new image (it failed, or the bytes were identical) ends the
        // wait with false.
        if (packs_ != packsBefore || now >= until) return false;
        // With nothing pending, the loop blocks on the descriptor; with a pack pending, it only
        // needs the quiet period to pass, so it sleeps 10 ms and checks again.
        if (!pending_) {
            pollfd p{fd_, POLLIN, 0};
            // A folder put in the watched one's place makes no event here: looked for every 50 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 50)));
        } else {
            ::usleep(10'000);
        }
    }
}

}  // namespace retrace::host::authoring
