#include "host/input/archive.hpp"

#include <archive.h>
#include <locale.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "host/authoring/text_input.hpp"
#include "host/common/cp437.hpp"
#include "host/common/dynamic_library.hpp"
#include "host/common/errors.hpp"

namespace retrace::host {
namespace {

// libarchive is loaded when the first input is looked into, so that retrace installs and runs
// without it (its dependencies weigh tens of MB): without it, inputs are read as plain files and
// an archive says what to install.
#define RETRACE_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_filetype) \
    X(archive_entry_is_data_encrypted) \
    X(archive_read_has_encrypted_entries) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_size) \
    X(archive_entry_size_is_set) \
    X(archive_errno) \
    X(archive_error_string) \
    X(archive_filter_code) \
    X(archive_filter_name) \
    X(archive_format) \
    X(archive_format_name) \
    X(archive_read_data) \
    X(archive_read_free) \
    X(archive_read_new) \
    X(archive_read_next_header) \
    X(archive_read_open_memory) \
    X(archive_read_support_filter_bzip2) \
    X(archive_read_support_filter_compress) \
    X(archive_read_support_filter_gzip) \
    X(archive_read_support_filter_lz4) \
    X(archive_read_support_filter_lzip) \
    X(archive_read_support_filter_lzma) \
    X(archive_read_support_filter_xz) \
    X(archive_read_support_filter_zstd) \
    X(archive_read_support_format_7zip) \
    X(archive_read_support_format_cab) \
    X(archive_read_support_format_cpio) \
    X(archive_read_support_format_iso9660) \
    X(archive_read_support_format_lha) \
    X(archive_read_support_format_rar) \
    X(archive_read_support_format_rar5) \
    X(archive_read_support_format_raw) \
    X(archive_read_support_format_tar) \
    X(archive_read_support_format_zip)

struct Libarchive {
#define RETRACE_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    RETRACE_ARCHIVE_FUNCTIONS(RETRACE_ARCHIVE_POINTER)
#undef RETRACE_ARCHIVE_POINTER
    std::string missing;  // why it is not loaded; empty when it is
};

Libarchive loadLibarchive() {
    Libarchive lib;
    void* library = openLibrary("archive", {"libarchive.so.13"}, lib.missing);
    if (library == nullptr) return lib;
#define RETRACE_ARCHIVE_RESOLVE(name)                                                                                  \
    if (!bindSymbol(lib.name, {library}, #name)) {                                                                     \
        lib.missing = "it has no " #name;                                                                              \
        return lib;                                                                                                    \
    }
    RETRACE_ARCHIVE_FUNCTIONS(RETRACE_ARCHIVE_RESOLVE)
#undef RETRACE_ARCHIVE_RESOLVE
    return lib;
}

const Libarchive& lib() {
    static const Libarchive loaded = loadLibarchive();
    return loaded;
}

bool libarchiveLoaded() { return lib().missing.empty(); }

struct FreeReader {
    void operator()(archive* a) const { lib().archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, FreeReader>;

std::string why(archive* a) {
    const char* text = lib().archive_error_string(a);
    return text != nullptr ? readableName(text) : std::string("its headers cannot be read");
}

// A reader over the bytes with the in-process formats and filters only. libarchive's
// "support all" would add mtree (which reads files named inside it from this machine) and
// filters that run outside programs (lrzip, lzop, grzip).
// `failure` (when given) gets the reason a reader could not be opened, unless the bytes are
// simply of no format (empty).
Reader openReader(std::span<const std::uint8_t> bytes, std::string* failure = nullptr) {
    if (!libarchiveLoaded()) return Reader();
    Reader a(lib().archive_read_new());
    if (!a) throw InputError("archive reader: out of memory");
    archive* r = a.get();
    lib().archive_read_support_filter_gzip(r);
    lib().archive_read_support_filter_bzip2(r);
    lib().archive_read_support_filter_xz(r);
    lib().archive_read_support_filter_lzma(r);
    lib().archive_read_support_filter_lzip(r);
    lib().archive_read_support_filter_zstd(r);
    lib().archive_read_support_filter_lz4(r);
    lib().archive_read_support_filter_compress(r);
    lib().archive_read_support_format_zip(r);
    lib().archive_read_support_format_7zip(r);
    lib().archive_read_support_format_rar(r);
    lib().archive_read_support_format_rar5(r);
    lib().archive_read_support_format_lha(r);
    lib().archive_read_support_format_cab(r);
    lib().archive_read_support_format_iso9660(r);
    lib().archive_read_support_format_tar(r);
    lib().archive_read_support_format_cpio(r);
    // Last resort, bidding lowest: one file under a compression filter (INTRO.EXE.gz) as an
    // archive of one member. Bytes under no filter are not an archive (see plainBytes).
    lib().archive_read_support_format_raw(r);
    if (lib().archive_read_open_memory(r, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        if (failure != nullptr && lib().archive_errno(r) != EILSEQ /* no format */) *failure = why(r);
        a.reset();
    }
    return a;
}

// The raw format's reading of bytes under no filter: the bytes themselves, no archive.
bool plainBytes(archive* a) {
    return lib().archive_format(a) == ARCHIVE_FORMAT_RAW && lib().archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE;
}

// The name of the one member of a compressed file: the file's name without the compression's
// suffix (INTRO.EXE.gz holds INTRO.EXE), as libarchive stores none.
std::string rawMemberName(std::string_view outer) {
    const auto slash = outer.find_last_of("/:");
    std::string_view base = slash == std::string_view::npos ? outer : outer.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        std::string suffix(base.substr(dot + 1));
        for (auto& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (const char* known : {"gz", "z", "bz2", "xz", "lzma", "lz", "zst", "lz4", "tgz"}) {
            if (suffix == known) return std::string(base.substr(0, dot));
        }
    }
    return "data";
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 2 && b < 0xC2)) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Member names flagged UTF-8 are converted to the locale's character set, which in the C
// locale cannot hold them: while an archive is read, this thread's character set is UTF-8.
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// A member's name as it can be shown and typed; one that cannot be read (flagged UTF-8 but not
// UTF-8) is named by its place in the archive, so that no two members share a made-up name.
std::string entryName(archive_entry* entry, std::size_t index) {
    const char* raw = lib().archive_entry_pathname(entry);
    if (raw == nullptr) raw = lib().archive_entry_pathname_utf8(entry);
    if (raw == nullptr || *raw == '\0') return fmt::format("(member {} without a readable name)", index);
    std::string name = readableName(raw);
    // DOS archivers wrote '\' between folders.
    for (auto& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

// Limits as they were set: whole MiB, or bytes.
std::string sizeText(std::size_t bytes) {
    return bytes % (1 << 20) == 0 ? fmt::format("{} MiB", bytes >> 20) : fmt::format("{} bytes", bytes);
}

// Where libarchive cannot be loaded, for bytes that begin as an archive or a compressed file
// does: the line that says so and what to install. Otherwise nullopt.
std::optional<std::string> archiveNeedsLibrary(std::span<const std::uint8_t> bytes) {
    if (libarchiveLoaded()) return std::nullopt;
    struct Signature {
        std::size_t offset;
        std::string_view bytes;
        const char* what;
    };
    using namespace std::string_view_literals;
    static constexpr Signature kSignatures[] = {
        {0, "PK\x03\x04"sv, "a ZIP archive"},         {0, "PK\x05\x06"sv, "a ZIP archive"},
        {0, "7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"}, {0, "Rar!\x1A\x07"sv, "a RAR archive"},
        {2, "-lh"sv, "an LHA archive"},                {2, "-lz"sv, "an LHA archive"},
        {0, "MSCF"sv, "a CAB archive"},                {257, "ustar"sv, "a tar archive"},
        {0, "0707"sv, "a cpio archive"},               {32769, "CD001"sv, "an ISO 9660 image"},
        {0, "\x1F\x8B"sv, "gzip data"},                {0, "BZh"sv, "bzip2 data"},
        {0, "\xFD" "7zXZ\x00"sv, "xz data"},           {0, "\x28\xB5\x2F\xFD"sv, "zstd data"},
        {0, "\x04\x22\x4D\x18"sv, "lz4 data"},         {0, "LZIP"sv, "lzip data"},
        {0, "\x1F\x9D"sv, "compress data"},
    };
    for (const auto& signature : kSignatures) {
        if (bytes.size() < signature.offset + signature.bytes.size()) continue;
        if (std::memcmp(bytes.data() + signature.offset, signature.bytes.data(), signature.bytes.size()) != 0) continue;
        return fmt::format("{}, and reading archives needs libarchive, which cannot be loaded ({}): install the "
                           "Debian package libarchive13",
                           signature.what, lib().missing);
    }
    return std::nullopt;
}

}  // namespace

std::string readableName(std::string_view raw) {
    std::string out;
    if (validUtf8(raw)) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(raw[i]);
            if (b == 0xC2 && i + 1 < raw.size() && static_cast<std::uint8_t>(raw[i + 1]) < 0xA0) {
                out += '?';  // a C1 control (U+0080..U+009F), which some terminals obey
                ++i;
            } else {
                out += b < 0x20 || b == 0x7F ? '?' : raw[i];
            }
        }
        return out;
    }
    for (const char c : raw) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out += '?';
        } else {
            appendUtf8(out, cp437ToUnicode(b));
        }
    }
    return out;
}

ArchiveKind archiveKind(std::span<const std::uint8_t> bytes) {
    const Reader a = openReader(bytes);
    if (!a) return ArchiveKind::None;
    archive_entry* entry = nullptr;
    const int status = lib().archive_read_next_header(a.get(), &entry);
    if ((status != ARCHIVE_OK && status != ARCHIVE_WARN) || plainBytes(a.get())) return ArchiveKind::None;
    return lib().archive_format(a.get()) == ARCHIVE_FORMAT_RAW ? ArchiveKind::CompressedFile : ArchiveKind::Archive;
}

bool isArchive(std::span<const std::uint8_t> bytes) { return archiveKind(bytes) != ArchiveKind::None; }

std::optional<std::string> archiveFault(std::span<const std::uint8_t> bytes) {
    if (!libarchiveLoaded()) return archiveNeedsLibrary(bytes);
    std::string failure;
    const Reader a = openReader(bytes, &failure);
    // Any bytes but none open as the raw format, so a reader fails to open for a reason only
    // when a filter breaks (a gzip or xz stream cut short before what it holds can be read).
    if (!a) return failure.empty() ? std::nullopt : std::optional("truncated or corrupt archive: " + failure);
    archive_entry* entry = nullptr;
    const int status = lib().archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_OK || status == ARCHIVE_WARN || status == ARCHIVE_EOF) return std::nullopt;
    if (lib().archive_read_has_encrypted_entries(a.get()) > 0) {
        return std::string("an encrypted archive (its list of members too): cannot be read");
    }
    if (lib().archive_format(a.get()) != 0 && lib().archive_format(a.get()) != ARCHIVE_FORMAT_RAW) {
        return fmt::format("truncated or corrupt archive: {}: {}", lib().archive_format_name(a.get()), why(a.get()));
    }
    // Compressed (gzip, xz...), but too little is left to see what it holds.
    if (lib().archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_NONE) {
        return fmt::format("truncated or corrupt archive: {} data: {}", lib().archive_filter_name(a.get(), 0), why(a.get()));
    }
    return std::nullopt;
}

void readArchive(std::span<const std::uint8_t> bytes, std::string_view name, const ArchiveLimits& limits,
                 ArchiveBudget& budget, const std::function<void(ArchiveMember&&)>& member,
                 const std::function<void(const std::string&)>& note) {
    if (const auto missing = archiveNeedsLibrary(bytes)) throw InputError(fmt::format("{}: {}", name, *missing));
    const Utf8Names utf8;
    const Reader a = openReader(bytes);
    if (!a) throw InputError(fmt::format("{}: not an archive libarchive reads", name));
    archive* r = a.get();
    std::size_t entries = 0;
    bool encrypted = false;  // a member was passed over for it
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = lib().archive_read_next_header(r, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status < ARCHIVE_WARN) {
            if (entries == 0 && lib().archive_read_has_encrypted_entries(r) > 0) {
                throw InputError(fmt::format("{}: an encrypted archive (its list of members too): cannot be read", name));
            }
            // Some readers (7-Zip's) cannot go on past an encrypted member: what came before stands.
            if (encrypted) {
                note(fmt::format("{}: not read past its encrypted members", name));
                return;
            }
            throw InputError(fmt::format("{}: truncated or corrupt archive after {} member{}: {}", name, entries,
                                         entries == 1 ? "" : "s", why(r)));
        }
        ++entries;
        if (budget.membersLeft == 0) {
            throw InputError(fmt::format("{}: more than {} members, with the archives inside it: not read further",
                                         name, limits.members));
        }
        --budget.membersLeft;
        if (lib().archive_entry_filetype(entry) != AE_IFREG) continue;
        ArchiveMember m;
        m.path = lib().archive_format(r) == ARCHIVE_FORMAT_RAW ? rawMemberName(name) : entryName(entry, entries);
        const auto where = fmt::format("{}:{}", name, m.path);
        // Encrypted members are passed over unread: some readers (7-Zip's) cannot go on past a
        // failed attempt, and the plain members after it still count.
        if (lib().archive_entry_is_data_encrypted(entry) != 0) {
            note(fmt::format("{}: encrypted: skipped", where));
            encrypted = true;
            continue;
        }
        if (lib().archive_entry_size_is_set(entry) != 0 &&
            static_cast<std::uint64_t>(lib().archive_entry_size(entry)) > limits.memberBytes) {
            note(fmt::format("{}: larger than {}: skipped", where, sizeText(limits.memberBytes)));
            continue;
        }
        // Read in blocks against both bounds: the size a header states may be missing or false.
        bool skipped = false;
        std::uint8_t block[1 << 16];
        for (;;) {
            const la_ssize_t got = lib().archive_read_data(r, block, sizeof block);
            if (got == 0) break;
            if (got < 0) {
                if (got == ARCHIVE_FATAL) {
                    throw InputError(fmt::format("{}: truncated or corrupt archive: {}", where, why(r)));
                }
                // Encrypted or of an unsupported method: this member only.
                note(fmt::format("{}: cannot be unpacked: {}: skipped", where, why(r)));
                skipped = true;
                break;
            }
            const auto n = static_cast<std::size_t>(got);
            if (m.bytes.size() + n > limits.memberBytes) {
                note(fmt::format("{}: larger than {}: skipped", where, sizeText(limits.memberBytes)));
                skipped = true;
                break;
            }
            if (n > budget.bytesLeft) {
                throw InputError(
                    fmt::format("{}: unpacks to more than {} in all: not read further", name, sizeText(limits.totalBytes)));
            }
            budget.bytesLeft -= n;
            m.bytes.insert(m.bytes.end(), block, block + n);
        }
        if (!skipped) member(std::move(m));
    }
}

}  // namespace retrace::host
