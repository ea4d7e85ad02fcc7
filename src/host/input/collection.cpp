/*
 * Walks the given paths and hands each content image to a visitor: a folder is listed level by
 * level from an explicit stack, its regular files gathered and sorted, then each file goes through
 * findEveryImage. For each file the visitor hears file first, then its images and notes, then
 * archive when findEveryImage reports one, or error when reading throws InputError.
 */
#include "host/input/collection.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "host/common/errors.hpp"

namespace retrace::host {
namespace {

namespace fs = std::filesystem;

void readFile(const std::string& path, CollectionVisitor& visitor) {
    visitor.file(path);
    // An InputError from one file becomes a single error line, so the walk goes on to the next
    // file.
    try {
        const bool archive = findEveryImage(
            path, [&visitor](FoundImage&& found) { visitor.image(std::move(found)); },
            [&visitor, &path](const std::string& line) { visitor.note(path, line); });
        if (archive) visitor.archive(path);
    } catch (const InputError& e) {
        visitor.error(path, e.what());
    }
}

void readFolder(const std::string& root, CollectionVisitor& visitor, const fs::path& skip) {
    std::vector<fs::path> files;
    std::vector<std::pair<fs::path, int>> pending{{fs::path(root), 0}};
    // Files from every level are gathered before any is read and sorted together afterwards, so
    // their order does not depend on how folders happen to list.
    while (!pending.empty()) {
        auto [dir, depth] = std::move(pending.back());
        pending.pop_back();
        // The root is depth 0, so a folder 257 levels below it is reported instead of listed.
        if (depth > kMaxFolderDepth) {
            visitor.error(dir.string(),
                          fmt::format("{}: folders nested more than {} deep: not read", dir.string(), kMaxFolderDepth));
            continue;
        }
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
                if (!skip.empty() && fs::equivalent(it->path(), skip, typeError)) continue;
                pending.emplace_back(it->path(), depth + 1);
            } else if (it->is_regular_file(typeError)) {
                files.push_back(it->path());
            }
        }
        // A listing error ends this folder's listing only; entries already found are kept.
        if (ec) visitor.error(dir.string(), fmt::format("{}: cannot list: {}", dir.string(), ec.message()));
    }
    std::ranges::sort(files);
    for (const auto& f : files) readFile(f.string(), visitor);
}

}  // namespace

void walkCollection(const std::vector<std::string>& paths, CollectionVisitor& visitor, const fs::path& skip) {
    for (const auto& given : paths) {
        visitor.root(given);
        std::error_code ec;
        const auto status = fs::status(given, ec);
        if (ec || !fs::exists(status)) {
            visitor.error(given, fmt::format("{}: no such file or folder", given));
        } else if (fs::is_directory(status)) {
            readFolder(given, visitor, skip);
        } else {
            readFile(given, visitor);
        }
    }
}

}  // namespace retrace::host
