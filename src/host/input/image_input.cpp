#include "host/input/image_input.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "host/authoring/locate.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"
#include "host/input/image_file.hpp"
#include "player/content/content_image.hpp"

namespace retrace::host {
namespace {

using player::content::kImageSize;
using Bytes = std::span<const std::uint8_t>;
using ImageSink = std::function<void(FoundImage&&)>;

// At most this many names in a one-line list of candidates or members.
constexpr std::size_t kNamesListed = 8;

struct Walk {
    const ArchiveLimits& limits;
    ArchiveBudget budget;
    std::function<void(const std::string&)> note;
};

// "A:B", or either alone when the other is empty: a member path inside another, or a file and
// a member in it.
std::string joined(const std::string& outer, const std::string& inner) {
    if (outer.empty()) return inner;
    return inner.empty() ? outer : outer + ":" + inner;
}

FoundImage imageAt(Bytes bytes, std::size_t offset, const std::string& file, const std::string& member) {
    FoundImage found;
    found.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + kImageSize));
    found.file = file;
    found.member = member;
    found.offset = offset;
    found.carrierSize = bytes.size();
    found.name = outputStem(member.empty() ? file : member);
    return found;
}

// A DOS program can begin with bytes that a compression filter takes for its own (1F 9D, say):
// an image in the bytes as they stand wins over such a reading.
bool archiveBytes(Bytes bytes) {
    if (bytes.size() == kImageSize) return false;
    const ArchiveKind kind = archiveKind(bytes);
    return kind == ArchiveKind::Archive || (kind == ArchiveKind::CompressedFile && authoring::imagesIn(bytes).empty());
}

void refuseTooDeep(int level, const Walk& walk, const std::string& where) {
    if (level > walk.limits.depth) {
        throw InputError(fmt::format("{}: an archive nested more than {} deep: not opened", where, walk.limits.depth));
    }
}

void collect(Bytes bytes, const std::string& file, const std::string& member, int level, Walk& walk, bool every,
             const ImageSink& out);

// Images stored plainly in an archive's bytes, outside its members (a program with an archive
// appended, a self-extracting archive), but for copies of images its members hold (a member
// stored uncompressed).
std::vector<FoundImage> plainImages(Bytes bytes, const std::string& file, const std::string& member,
                                    const std::vector<std::vector<std::uint8_t>>& inMembers) {
    std::vector<FoundImage> plain;
    for (const auto start : authoring::imagesIn(bytes)) {
        FoundImage image = imageAt(bytes, start, file, member);
        if (std::ranges::find(inMembers, image.bytes) == inMembers.end()) plain.push_back(std::move(image));
    }
    return plain;
}

// "@OFFSET": the image stored plainly at that offset of the bytes, where one starts there.
std::optional<std::size_t> plainOffset(Bytes bytes, const std::string& inner) {
    if (inner.size() < 2 || inner[0] != '@') return std::nullopt;
    std::size_t offset = 0;
    const auto [end, ec] = std::from_chars(inner.data() + 1, inner.data() + inner.size(), offset);
    if (ec != std::errc() || end != inner.data() + inner.size()) return std::nullopt;
    const auto starts = authoring::imagesIn(bytes);
    if (std::ranges::find(starts, offset) == starts.end()) return std::nullopt;
    return offset;
}

// The images of one carrier (a file or a member); `level` counts the archives around it.
void carrier(Bytes bytes, const std::string& file, const std::string& member, int level, Walk& walk, bool every,
             const ImageSink& out) {
    const std::string where = joined(file, member);
    if (archiveBytes(bytes)) {
        if (level > walk.limits.depth) {
            walk.note(fmt::format("{}: an archive nested more than {} deep: not opened", where, walk.limits.depth));
            return;
        }
        collect(bytes, file, member, level, walk, every, out);
        return;
    }
    auto starts = authoring::imagesIn(bytes);
    if (starts.empty()) {
        if (const auto fault = archiveFault(bytes)) {
            const auto line = fmt::format("{}: {}", where, *fault);
            if (level == 0) throw InputError(line);
            walk.note(line);
            return;
        }
    }
    if (const auto cut = authoring::cutShortImage(bytes); cut && (starts.empty() || *cut > starts.front())) {
        walk.note(fmt::format("{}: the content image at offset {} is cut short", where, *cut));
    }
    if (!every && starts.size() > 1) starts.resize(1);
    for (const auto start : starts) out(imageAt(bytes, start, file, member));
}

// The images of an archive's members, then those stored plainly in its bytes beside them.
void collect(Bytes bytes, const std::string& file, const std::string& member, int level, Walk& walk, bool every,
             const ImageSink& out) {
    std::vector<std::vector<std::uint8_t>> inMembers;
    const ImageSink keep = [&](FoundImage&& image) {
        inMembers.push_back(image.bytes);
        out(std::move(image));
    };
    readArchive(
        bytes, joined(file, member), walk.limits, walk.budget,
        [&](ArchiveMember&& m) { carrier(m.bytes, file, joined(member, m.path), level + 1, walk, every, keep); },
        walk.note);
    for (auto& image : plainImages(bytes, file, member, inMembers)) out(std::move(image));
}

std::string_view withoutLeadingSlashes(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    while (path.starts_with('/')) path.remove_prefix(1);
    return path;
}

// Member paths match as stored, or ignoring case as DOS did.
bool samePath(std::string_view stored, std::string_view asked) {
    stored = withoutLeadingSlashes(stored);
    asked = withoutLeadingSlashes(asked);
    return std::ranges::equal(stored, asked, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i) out += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > kNamesListed) out += fmt::format(" and {} more", names.size() - kNamesListed);
    return out;
}

FoundImage resolveIn(Bytes bytes, const std::string& file, const std::string& member, const std::string& inner,
                     int level, Walk& walk) {
    const std::string where = joined(file, member);
    if (const auto offset = plainOffset(bytes, inner)) return imageAt(bytes, *offset, file, member);
    const bool archive = archiveBytes(bytes);
    if (!archive) {
        if (!inner.empty()) throw InputError(fmt::format("{}: not an archive, so it has no member {}", where, inner));
        if (authoring::imagesIn(bytes).empty()) {
            // Rather than "no image": an archive cut short or damaged before its first member,
            // or one that cannot be read here.
            if (const auto fault = archiveFault(bytes)) {
                throw InputError(fmt::format("{}: {}", where, *fault));
            }
        }
        const auto loaded = authoring::imageIn(bytes, where);
        return imageAt(bytes, loaded.offset, file, member);
    }
    refuseTooDeep(level, walk, where);

    if (inner.empty()) {
        std::vector<FoundImage> found;
        std::vector<std::string> notes;
        walk.note = [&notes](const std::string& line) { notes.push_back(line); };
        const auto add = [&found](FoundImage&& image) {
            // The same intro twice (an unpacked copy beside the program) is one intro.
            if (std::ranges::none_of(found, [&](const FoundImage& f) { return f.bytes == image.bytes; })) {
                found.push_back(std::move(image));
            }
        };
        collect(bytes, file, member, level, walk, false, add);
        if (found.size() == 1) {
            found.front().name = outputStem(member.empty() ? file : member);
            return std::move(found.front());
        }
        if (found.empty()) {
            throw InputError(fmt::format("{}: no content image in this archive{}", where,
                                         notes.empty() ? std::string() : "; passed over: " + listed(notes)));
        }
        std::vector<std::string> names;
        bool plain = false;
        for (const auto& f : found) {
            const bool inMember = f.member != member;
            plain = plain || !inMember;
            names.push_back(inMember ? f.where() : fmt::format("{}:@{} (stored plainly)", where, f.offset));
        }
        throw InputError(fmt::format("{}: {} content images inside: {}; name one as {}:PATH{}", where, found.size(),
                                     listed(names), where, plain ? fmt::format(" or {}:@OFFSET", where) : ""));
    }

    // The member asked for, or for ARCHIVE:INNER.ZIP:PATH the archive member INNER.ZIP. Names
    // match as stored, or else ignoring case; two members that both fit are not chosen between.
    struct Candidate {
        ArchiveMember member;
        bool exact;  // as stored, case and all
    };
    std::vector<Candidate> candidates;  // those of the longest match
    std::size_t matched = 0;
    std::vector<std::string> names;
    std::vector<std::string> notes;  // members skipped: too large, encrypted
    readArchive(
        bytes, where, walk.limits, walk.budget,
        [&](ArchiveMember&& m) {
            names.push_back(m.path);
            std::size_t length = samePath(m.path, inner) ? inner.size() : 0;
            for (auto colon = inner.find(':'); length == 0 && colon != std::string::npos; colon = inner.find(':', colon + 1)) {
                if (samePath(m.path, std::string_view(inner).substr(0, colon))) length = colon;
            }
            if (length == 0 || length < matched) return;
            if (length > matched) candidates.clear();
            matched = length;
            const bool exact = withoutLeadingSlashes(m.path) == withoutLeadingSlashes(std::string_view(inner).substr(0, length));
            candidates.push_back({std::move(m), exact});
        },
        [&notes](const std::string& line) { notes.push_back(line); });
    if (candidates.empty()) {
        throw InputError(fmt::format("{}: no member {} in this archive; it holds {}{}", where, inner,
                                     names.empty() ? std::string("no files") : listed(names),
                                     notes.empty() ? std::string() : "; passed over: " + listed(notes)));
    }
    const auto exact = std::ranges::count_if(candidates, &Candidate::exact);
    if (exact > 1 || (exact == 0 && candidates.size() > 1)) {
        std::vector<std::string> fits;
        for (const auto& c : candidates) {
            if (exact == 0 || c.exact) fits.push_back(c.member.path);
        }
        throw InputError(fmt::format("{}: {} members fit the name {}: {}; not one to choose", where, fits.size(),
                                     inner.substr(0, matched), listed(fits)));
    }
    auto chosen = std::ranges::find_if(candidates, [&](const Candidate& c) { return exact == 0 || c.exact; });
    std::optional<ArchiveMember> match = std::move(chosen->member);
    const std::string rest = matched == inner.size() ? std::string() : inner.substr(matched + 1);
    return resolveIn(match->bytes, file, joined(member, match->path), rest, level + 1, walk);
}

// FILE, or FILE:INNER where FILE exists and FILE:INNER does not.
std::pair<std::string, std::string> splitInput(const std::string& input) {
    std::error_code ec;
    if (std::filesystem::exists(input, ec)) return {input, {}};
    for (auto colon = input.find(':'); colon != std::string::npos; colon = input.find(':', colon + 1)) {
        std::string left = input.substr(0, colon);
        if (std::filesystem::is_regular_file(left, ec)) return {std::move(left), input.substr(colon + 1)};
    }
    return {input, {}};
}

}  // namespace

std::string inputFile(const std::string& input) { return splitInput(input).first; }

FoundImage resolveImage(const std::string& input, const ArchiveLimits& limits, const authoring::PackOptions& sources) {
    const auto [file, inner] = splitInput(input);
    // An intro's source folder is packed in memory, as pack would (readFile refuses any other folder).
    if (inner.empty()) {
        if (auto packed = authoring::packIfSources(file, sources)) {
            FoundImage found;
            found.bytes = std::move(*packed);
            found.file = file;
            found.carrierSize = found.bytes.size();
            found.name = outputStem(std::filesystem::path(file).lexically_normal().string() == "."
                                        ? std::filesystem::current_path().filename().string()
                                        : std::filesystem::path(file).lexically_normal().filename().string());
            return found;
        }
    }
    const auto bytes = readFile(file);
    Walk walk{limits, ArchiveBudget(limits), [](const std::string&) {}};
    return resolveIn(bytes, file, {}, inner, 0, walk);
}

bool findEveryImage(const std::filesystem::path& file, const std::function<void(FoundImage&&)>& image,
                    const std::function<void(const std::string&)>& note, const ArchiveLimits& limits) {
    const auto bytes = readFile(file);
    Walk walk{limits, ArchiveBudget(limits), note};
    carrier(bytes, file.string(), {}, 0, walk, true, image);
    return archiveBytes(bytes);
}

std::string outputStem(std::string_view path) {
    if (const auto cut = path.find_last_of("/\\:"); cut != std::string_view::npos) path.remove_prefix(cut + 1);
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    if (path.ends_with(".tar") && path.size() > 4) path.remove_suffix(4);  // NAME.tar.gz
    std::string stem;
    for (const char c : path) stem += static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F ? '_' : c;
    const auto first = stem.find_first_not_of('.');
    stem.erase(0, first == std::string::npos ? stem.size() : first);
    return stem.empty() ? std::string("intro") : stem;
}

}  // namespace retrace::host
