// Archives read in memory through libarchive (loaded when first needed): ZIP (self-extracting ones too), LHA/LZH, 7-Zip,
// RAR, CAB, ISO 9660, tar and cpio, bare or under gzip, bzip2, xz, lzma, lzip, zstd, lz4 or
// compress; and one file under any of those filters (INTRO.EXE.gz), as an archive of that one
// member. Nothing is unpacked to disk.
//
// Archives are untrusted, so every read is bounded: bytes per member, bytes in all (nested
// archives share the budget of the archive they came in), members per archive. Only formats and
// filters that libarchive handles in-process are enabled: never mtree (its entries name files on
// this machine to read) nor filters that would start an outside program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace retrace::host {

struct ArchiveLimits {
    // A member larger than this is skipped: a DOS program that carries an intro is a few
    // hundred KiB, so 64 MiB leaves room for any of them and for archives inside archives.
    std::size_t memberBytes = std::size_t{64} << 20;
    // Unpacked bytes kept from one archive and the archives inside it together: a
    // decompression bomb stops here.
    std::size_t totalBytes = std::size_t{256} << 20;
    // Entries of one archive and the archives inside it together, whether read or skipped (an
    // empty one too): an archive of archives fanning out stops here, within a second.
    std::size_t members = 20'000;
    // Archives inside archives opened below the outermost one (RELEASE.ZIP:DISK1.ZIP:INTRO.LZH
    // is depth 2).
    int depth = 3;
};

// What is left of ArchiveLimits::totalBytes and ::members for one outermost archive.
struct ArchiveBudget {
    std::size_t bytesLeft;
    std::size_t membersLeft;
    explicit ArchiveBudget(const ArchiveLimits& limits) : bytesLeft(limits.totalBytes), membersLeft(limits.members) {}
};

struct ArchiveMember {
    std::string path;  // shown readably: UTF-8, CP437 names decoded, '\' read as '/'
    std::vector<std::uint8_t> bytes;
};

// How libarchive reads the bytes: as no archive, as an archive of a supported format with at
// least one entry, or as one file under a compression filter only (no archive format inside).
enum class ArchiveKind { None, Archive, CompressedFile };
ArchiveKind archiveKind(std::span<const std::uint8_t> bytes);
bool isArchive(std::span<const std::uint8_t> bytes);

// For bytes that libarchive takes for an archive of a supported format but cannot read even the
// first entry of: what is wrong ("truncated or corrupt archive: REASON", or that its list of
// members is encrypted); where libarchive cannot be loaded, for bytes that begin as an archive
// does, that and what to install. Otherwise nullopt.
std::optional<std::string> archiveFault(std::span<const std::uint8_t> bytes);

// Calls member for each regular file of the archive, in the archive's order, and note for each
// member skipped (too large, encrypted, unreadable), with a line that names it and says why.
// Throws InputError "NAME: why" for an archive that is truncated or corrupt where it cannot go
// on, has too many members, or unpacks to more than the budget.
void readArchive(std::span<const std::uint8_t> bytes, std::string_view name, const ArchiveLimits& limits,
                 ArchiveBudget& budget, const std::function<void(ArchiveMember&&)>& member,
                 const std::function<void(const std::string&)>& note);

// A member path, or any name from outside, shown readably: valid UTF-8 stays as it is, other
// bytes are read as code page 437 (DOS file names); control characters show as '?'.
std::string readableName(std::string_view raw);

}  // namespace retrace::host
