// Image inputs: files, archives (made here with libarchive's writer) and ARCHIVE:PATH.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/common/errors.hpp"
#include "host/input/archive.hpp"
#include "host/input/image_input.hpp"

namespace retrace::test::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

// The four shapes an archive can take here; Gz is a raw single stream under gzip, with no
// container and no member list.
enum class Kind { Zip, SevenZip, TarGz, Gz };

// Writes the members into an 8 MiB memory buffer with libarchive and returns only the bytes used;
// each member is a regular 0644 file, and writer errors surface as test failures rather than
// exceptions.
Bytes makeArchive(Kind kind, const Members& members) {
    archive* a = archive_write_new();
    switch (kind) {
        case Kind::Zip: archive_write_set_format_zip(a); break;
        case Kind::SevenZip: archive_write_set_format_7zip(a); break;
        case Kind::TarGz:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_gzip(a);
            break;
        case Kind::Gz:  // one file, gzip only
            archive_write_set_format_raw(a);
            archive_write_add_filter_gzip(a);
            break;
    }
    Bytes out(8u << 20);
    std::size_t used = 0;
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    for (const auto& [path, bytes] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, path.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        // ARCHIVE_WARN counts as success here; only worse results fail.
        EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
        EXPECT_EQ(archive_write_data(a, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size()));
        archive_entry_free(e);
    }
    // Closing comes before the resize because the writer finishes the archive, such as a ZIP's
    // central directory or the gzip trailer, only then, and used is final only after it.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// A DOS program of sorts: random bytes, the image at an odd offset, more random bytes.
Bytes carrier(const Image& image, std::size_t before, std::uint32_t seed) {
    // The image begins exactly at offset before, which tests then expect back as the found offset;
    // the 777-byte tail uses seed + 1 so it differs from the head.
    Bytes file = randomBytes(before, seed);
    file.insert(file.end(), image.bytes.begin(), image.bytes.end());
    const auto tail = randomBytes(777, seed + 1);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Images that differ only in their first picture byte, n, so each test can tell which one it got.
Image numbered(std::uint8_t n) {
    Image image;
    image.view().picture()[0] = n;
    return image;
}

// Returns the InputError message for input under the given limits, or "(resolved)" if resolving
// succeeds.
std::string errorOf(const std::string& input, const host::ArchiveLimits& limits = {}) {
    try {
        (void)host::resolveImage(input, limits);
    } catch (const host::InputError& e) {
        return e.what();
    }
    return "(resolved)";
}

// Substring check that prints the whole text when the part is missing.
#define EXPECT_HAS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

TEST(ImageInput, TheOneIntroInsideAnArchiveOfEachKind) {
    const Image image = numbered(9);
    const Members members = {{"README.TXT", Bytes(100, 'x')}, {"RELEASE/INTRO.EXE", carrier(image, 12'345, 1)}};
    // The same two members in a ZIP, a 7z and a tar.gz; the image sits 12345 bytes into
    // RELEASE/INTRO.EXE.
    for (const auto& [kind, file] : {std::pair{Kind::Zip, "rel.zip"}, std::pair{Kind::SevenZip, "rel.7z"},
                                     std::pair{Kind::TarGz, "rel.tar.gz"}}) {
        SCOPED_TRACE(file);
        const ScratchFolder folder;
        folder.write(file, makeArchive(kind, members));
        const auto path = (folder.path() / file).string();
        const auto found = host::resolveImage(path);
        EXPECT_TRUE(found.bytes == image.bytes);
        EXPECT_EQ(found.member, "RELEASE/INTRO.EXE");
        EXPECT_EQ(found.offset, 12'345u);
        EXPECT_EQ(found.name, "rel");  // the archive's: found by search, not named
        // Named, as stored or in another case (DOS names are not case-sensitive).
        for (const auto* inner : {":RELEASE/INTRO.EXE", ":release/intro.exe"}) {
            const auto named = host::resolveImage(path + inner);
            EXPECT_TRUE(named.bytes == image.bytes) << inner;
            // Named directly, the output name comes from the member, INTRO, not from the archive.
            EXPECT_EQ(named.name, "INTRO");
        }
        // A name that matches no member lists every member the archive holds.
        EXPECT_HAS(errorOf(path + ":INTRO.EXE"), "no member INTRO.EXE in this archive; it holds README.TXT, RELEASE/INTRO.EXE");
    }
}

TEST(ImageInput, TwoIntrosAreListedToChooseFrom) {
    const Image one = numbered(1);
    const Image two = numbered(2);
    const ScratchFolder folder;
    // COPY.IMG repeats the intro inside ONE.EXE; the error below lists two images, not three, so
    // equal bytes count once, under the member that comes first.
    folder.write("two.zip", makeArchive(Kind::Zip, {{"ONE.EXE", carrier(one, 101, 3)},
                                                     {"COPY.IMG", one.bytes},  // the same intro again
                                                     {"TWO.DAT", two.bytes}}));
    const auto path = (folder.path() / "two.zip").string();
    // With more than one image, resolving without a name is an error that spells out each choice
    // in a form that can be passed back.
    EXPECT_EQ(errorOf(path), path + ": 2 content images inside: " + path + ":ONE.EXE, " + path + ":TWO.DAT; name one as " +
                                 path + ":PATH");
    EXPECT_TRUE(host::resolveImage(path + ":TWO.DAT").bytes == two.bytes);
    // 101 random bytes precede the image in ONE.EXE.
    EXPECT_EQ(host::resolveImage(path + ":ONE.EXE").offset, 101u);
}

// An intro stored plainly in a file that is also an archive (a program with an archive
// appended): found beside the archive's, and chosen as FILE:@OFFSET.
TEST(ImageInput, AnImageStoredPlainlyBesideAnArchiveIsFoundToo) {
    const Image plain = numbered(4);
    const Image inside = numbered(5);
    const ScratchFolder folder;
    const auto write = [&](const char* name, const Bytes& appended) {
        // Each file is the plain image at offset 300 inside a carrier, with an archive appended
        // after the carrier's tail.
        Bytes file = carrier(plain, 300, 7);
        file.insert(file.end(), appended.begin(), appended.end());
        folder.write(name, file);
        return (folder.path() / name).string();
    };
    const auto both = write("both.exe", makeArchive(Kind::Zip, {{"INTRO.IMG", inside.bytes}}));
    // Because one image is stored plainly, the hint offers both the member form and the @OFFSET
    // form.
    EXPECT_EQ(errorOf(both), both + ": 2 content images inside: " + both + ":INTRO.IMG, " + both +
                                 ":@300 (stored plainly); name one as " + both + ":PATH or " + both + ":@OFFSET");
    EXPECT_TRUE(host::resolveImage(both + ":@300").bytes == plain.bytes);
    EXPECT_TRUE(host::resolveImage(both + ":INTRO.IMG").bytes == inside.bytes);
    // @301 is one byte past where the plain image starts, so it names nothing.
    EXPECT_HAS(errorOf(both + ":@301"), "no member @301");

    // Only documents in the archive: the plain intro is the one.
    const auto docs = write("docs.exe", makeArchive(Kind::Zip, {{"README.TXT", Bytes(100, 'x')}}));
    EXPECT_TRUE(host::resolveImage(docs).bytes == plain.bytes);

    // Every image, for scan: the plain one once, a member stored uncompressed not twice.
    std::vector<std::string> found;
    const auto stored = write("stored.exe", makeArchive(Kind::Zip, {{"COPY.IMG", plain.bytes}}));
    // The plain image at @300 and COPY.IMG hold the same bytes, so findEveryImage reports just
    // one, under the member's name; notes are ignored here.
    host::findEveryImage(stored, [&](host::FoundImage&& image) { found.push_back(image.where()); }, [](const std::string&) {});
    EXPECT_EQ(found, std::vector<std::string>{stored + ":COPY.IMG"});
}

TEST(ImageInput, AnArchiveWithoutAnIntroSaysSo) {
    const ScratchFolder folder;
    folder.write("none.zip", makeArchive(Kind::Zip, {{"README.TXT", Bytes(5000, 'r')}}));
    const auto path = (folder.path() / "none.zip").string();
    EXPECT_EQ(errorOf(path), path + ": no content image in this archive");
    // Naming a member that holds no image reports its size, 5000 bytes.
    EXPECT_HAS(errorOf(path + ":README.TXT"), path + ":README.TXT: no content image in this file (5000 bytes)");
}

TEST(ImageInput, NestedArchivesOpenDownToTheDepthLimit) {
    const Image image = numbered(7);
    // Three levels: a tar.gz holding a ZIP holding a 7z holding the carrier, with the image 3
    // bytes in.
    const auto inner = makeArchive(Kind::SevenZip, {{"INTRO.EXE", carrier(image, 3, 5)}});
    const auto middle = makeArchive(Kind::Zip, {{"DISK1.7Z", inner}});
    const ScratchFolder folder;
    folder.write("outer.tar.gz", makeArchive(Kind::TarGz, {{"SET/MIDDLE.ZIP", middle}}));
    const auto path = (folder.path() / "outer.tar.gz").string();

    const auto found = host::resolveImage(path);
    EXPECT_TRUE(found.bytes == image.bytes);
    // A nested member's path joins each level's name with a colon, the same form that names it on
    // input.
    EXPECT_EQ(found.member, "SET/MIDDLE.ZIP:DISK1.7Z:INTRO.EXE");
    EXPECT_EQ(found.offset, 3u);
    const auto named = host::resolveImage(path + ":SET/MIDDLE.ZIP:DISK1.7Z:INTRO.EXE");
    EXPECT_TRUE(named.bytes == image.bytes);
    EXPECT_EQ(named.name, "INTRO");
    // Naming an inner archive itself takes its stem, MIDDLE, as the output name, with the image
    // still found inside it.
    EXPECT_EQ(host::resolveImage(path + ":SET/MIDDLE.ZIP").name, "MIDDLE");

    host::ArchiveLimits shallow;
    shallow.depth = 1;  // the outer archive and one inside it
    // With depth 1 the ZIP is opened but the 7z inside it is not, so the search finds nothing and
    // reports the 7z as passed over.
    EXPECT_EQ(errorOf(path, shallow), path + ": no content image in this archive; passed over: " + path +
                                          ":SET/MIDDLE.ZIP:DISK1.7Z: an archive nested more than 1 deep: not opened");
    // Naming the deep member outright still refuses to open past the limit.
    EXPECT_HAS(errorOf(path + ":SET/MIDDLE.ZIP:DISK1.7Z:INTRO.EXE", shallow), "nested more than 1 deep");
}

TEST(ImageInput, TruncatedAndCorruptArchivesAreOneLineErrors) {
    // 100000 random bytes before the image keep the compressed data large, so the XORed range from
    // 200 to 19999 lies inside it.
    const auto zip = makeArchive(Kind::Zip, {{"INTRO.EXE", carrier(numbered(1), 100'000, 9)}});
    const auto sevenZip = makeArchive(Kind::SevenZip, {{"INTRO.EXE", carrier(numbered(1), 100'000, 9)}});
    Bytes corrupt = zip;
    for (std::size_t i = 200; i < 20'000; ++i) corrupt[i] ^= 0x5A;
    const ScratchFolder folder;
    // Half a ZIP, a 7z missing its last 40 bytes, and the corrupted ZIP.
    for (const auto& [name, bytes] : {std::pair{"cut.zip", Bytes(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(zip.size() / 2))},
                                      std::pair{"cut.7z", Bytes(sevenZip.begin(), sevenZip.end() - 40)},
                                      std::pair{"bad.zip", corrupt}}) {
        SCOPED_TRACE(name);
        folder.write(name, bytes);
        const auto error = errorOf((folder.path() / name).string());
        // Each must fail with one line that starts from the archive's path, and never resolve.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_NE(error, "(resolved)");
        EXPECT_HAS(error, (folder.path() / name).string() + ":");
    }
}

// One compressed file is an archive of that file; cut short, it says so rather than "no image".
TEST(ImageInput, OneCompressedFile) {
    const Image image = numbered(4);
    const auto gz = makeArchive(Kind::Gz, {{"x", carrier(image, 5'000, 3)}});
    const auto tarGz = makeArchive(Kind::TarGz, {{"INTRO.EXE", carrier(image, 5'000, 3)}});
    const auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
    const ScratchFolder folder;
    folder.write("INTRO.EXE.gz", gz);
    const auto found = host::resolveImage((folder.path() / "INTRO.EXE.gz").string());
    EXPECT_TRUE(found.bytes == image.bytes);
    // The x given to the writer is not used; the member is reported as INTRO.EXE, the file name
    // less its .gz.
    EXPECT_EQ(found.member, "INTRO.EXE");
    EXPECT_EQ(found.offset, 5'000u);

    // Cut at half, cut to its first 20 bytes, and a half tar.gz: each reports gzip truncation
    // instead of finding no image.
    for (const auto& [name, bytes] : {std::pair{"cut.exe.gz", cut(gz, gz.size() / 2)}, std::pair{"head.exe.gz", cut(gz, 20)},
                                      std::pair{"cut.tar.gz", cut(tarGz, tarGz.size() / 2)}}) {
        SCOPED_TRACE(name);
        folder.write(name, bytes);
        EXPECT_HAS(errorOf((folder.path() / name).string()), "truncated gzip input");
    }

    // A DOS program whose first bytes a filter takes for its own (compress: 1F 9D) is still
    // searched for its image.
    Bytes program = {0x1F, 0x9D, 0x90};
    const auto rest = carrier(image, 3'000, 5);
    program.insert(program.end(), rest.begin(), rest.end());
    folder.write("INTRO.COM", program);
    const auto inProgram = host::resolveImage((folder.path() / "INTRO.COM").string());
    EXPECT_TRUE(inProgram.bytes == image.bytes);
    // Three leading bytes plus 3000 random ones put the image at offset 3003.
    EXPECT_EQ(inProgram.offset, 3'003u);
}

TEST(ImageInput, BoundsPerMemberAndInAll) {
    const Image image = numbered(3);
    const ScratchFolder folder;
    // 300000 zero bytes in BIG.DAT beside the image, to trip each bound in turn.
    folder.write("big.zip", makeArchive(Kind::Zip, {{"BIG.DAT", Bytes(300'000, 0)}, {"INTRO.IMG", image.bytes}}));
    const auto path = (folder.path() / "big.zip").string();

    host::ArchiveLimits limits;
    limits.memberBytes = 200'000;  // BIG.DAT is passed over, the image still found
    EXPECT_TRUE(host::resolveImage(path, limits).bytes == image.bytes);
    std::vector<std::string> notes;
    host::findEveryImage(path, [](host::FoundImage&&) {}, [&](const std::string& n) { notes.push_back(n); }, limits);
    // Skipping an oversized member is a note, not an error, and it is the only note here.
    EXPECT_EQ(notes, std::vector<std::string>{path + ":BIG.DAT: larger than 200000 bytes: skipped"});
    // Naming the skipped member fails as if it were absent, and the error lists what was passed
    // over.
    EXPECT_EQ(errorOf(path + ":BIG.DAT", limits), path + ": no member BIG.DAT in this archive; it holds INTRO.IMG; passed "
                                                         "over: " + path + ":BIG.DAT: larger than 200000 bytes: skipped");

    limits = {};
    limits.totalBytes = 400'000;
    // BIG.DAT and the image together unpack past 400000 bytes, so reading stops with an error even
    // though the image comes after BIG.DAT.
    EXPECT_EQ(errorOf(path, limits), path + ": unpacks to more than 400000 bytes in all: not read further");
    limits = {};
    limits.members = 1;
    // Two members exceed a bound of one.
    EXPECT_EQ(errorOf(path, limits), path + ": more than 1 members, with the archives inside it: not read further");
}

TEST(ImageInput, TheMemberBoundCountsTheArchivesInsideTooEmptyMembersIncluded) {
    // An archive of archives that fans out: each inner one under the bound by itself, all of
    // them together over it. Empty members cost no bytes but count.
    const ScratchFolder folder;
    Members inner;
    // 30 empty members in each inner ZIP and five inner ZIPs: 5 + 150 = 155 entries in all.
    for (int i = 0; i < 30; ++i) inner.push_back({"EMPTY" + std::to_string(i), {}});
    Members outer;
    for (int i = 0; i < 5; ++i) outer.push_back({"PART" + std::to_string(i) + ".ZIP", makeArchive(Kind::Zip, inner)});
    folder.write("fan.zip", makeArchive(Kind::Zip, outer));
    const auto path = (folder.path() / "fan.zip").string();
    host::ArchiveLimits limits;
    limits.members = 100;
    // 100 is below 155, so the bound trips; only the end of the message is checked.
    const std::string error = errorOf(path, limits);
    EXPECT_TRUE(error.ends_with(": more than 100 members, with the archives inside it: not read further")) << error;
    limits.members = 5 + 5 * 30;  // every entry, the inner archives' own included
    // At exactly 155 the bound still holds, so only a count above it fails, and the archive then
    // simply has no image.
    EXPECT_EQ(errorOf(path, limits), path + ": no content image in this archive");
}

TEST(ImageInput, DosNamesAndTraversalPathsAreShownAndNamedSafely) {
    const Image image = numbered(4);
    // "\x8E" is Ä in code page 437; archivers of the time stored such names as they were.
    for (const auto& [kind, file] : {std::pair{Kind::Zip, "dos.zip"}, std::pair{Kind::TarGz, "dos.tar.gz"}}) {
        SCOPED_TRACE(file);
        const ScratchFolder folder;
        // The member name climbs out with ../../ and holds a raw CP437 byte.
        folder.write(file, makeArchive(kind, {{"../../\x8E" "FFCHEN.EXE", image.bytes}}));
        const auto path = (folder.path() / file).string();
        const auto found = host::resolveImage(path);
        // The name is shown with the CP437 byte turned into Unicode and the ../../ kept as stored.
        EXPECT_EQ(found.member, "../../\u00C4FFCHEN.EXE");
        // It can be named in that Unicode form, and the output stem keeps only the last part,
        // without its extension.
        EXPECT_EQ(host::resolveImage(path + ":../../\u00C4FFCHEN.EXE").name, "\u00C4FFCHEN");
    }
}

// ZIP names flagged UTF-8 (general purpose bit 11): shown as they are when they are UTF-8 (C1
// controls as "?"); names that are not UTF-8 are named by their place, so that no two can be
// confused and each can be chosen.
TEST(ImageInput, NamesFlaggedUtf8AreShownAndCanBeChosenWhateverTheyHold) {
    const Image one = numbered(1);
    const Image two = numbered(2);
    const Image three = numbered(3);
    Bytes zip = makeArchive(Kind::Zip, {{"aQQ.img", one.bytes}, {"bQQ.img", two.bytes}, {"cQQQ.img", three.bytes}});
    // Overwrites each match in place with a string of the same length, so no offset in the ZIP
    // shifts; names appear in both local and central headers, and a ZIP's CRC covers the data, not
    // the names.
    const auto replace = [&zip](std::string_view from, std::string_view to) {
        for (auto at = std::search(zip.begin(), zip.end(), from.begin(), from.end()); at != zip.end();
             at = std::search(at + 1, zip.end(), from.begin(), from.end())) {
            std::copy(to.begin(), to.end(), at);
        }
    };
    replace("aQQ", "a\xFF\xFE");        // not UTF-8
    replace("bQQ", "b\xFF\xFD");        // not UTF-8 either, and not the same
    replace("cQQQ", "\xC3\x9C\xC2\x9B");  // U+00DC, then the C1 control U+009B
    for (const std::string_view header : {std::string_view("PK\x03\x04"), std::string_view("PK\x01\x02")}) {
        // Flags follow the 4-byte signature and the version fields: 6 bytes in for a local header,
        // 8 for a central one, which has one more version field.
        const std::size_t flags = header[2] == 3 ? 6 : 8;  // the general purpose flags' offset
        for (auto at = std::search(zip.begin(), zip.end(), header.begin(), header.end()); at != zip.end();
             at = std::search(at + 1, zip.end(), header.begin(), header.end())) {
            // Bit 11 of the little-endian flags is bit 3 of their second byte.
            at[static_cast<std::ptrdiff_t>(flags + 1)] |= 0x08;
        }
    }
    const ScratchFolder folder;
    folder.write("flagged.zip", zip);
    const auto path = (folder.path() / "flagged.zip").string();
    // The two undecodable names become numbered placeholders, so they stay distinct; the third
    // decodes, with its C1 control shown as ?.
    EXPECT_EQ(errorOf(path), path + ": 3 content images inside: " + path + ":(member 1 without a readable name), " + path +
                                 ":(member 2 without a readable name), " + path + ":\u00DC?.img; name one as " + path +
                                 ":PATH");
    EXPECT_TRUE(host::resolveImage(path + ":(member 1 without a readable name)").bytes == one.bytes);
    EXPECT_TRUE(host::resolveImage(path + ":(member 2 without a readable name)").bytes == two.bytes);
    EXPECT_TRUE(host::resolveImage(path + ":\u00DC?.img").bytes == three.bytes);
}

TEST(ImageInput, OutputStemsKeepToOneFileName) {
    // Stems come from the last component without any extension or leading dot, with control bytes
    // as _ and backslashes and colons as separators; when nothing usable is left, the stem is
    // intro.
    for (const auto& [path, stem] : std::vector<std::pair<std::string, std::string>>{
             {"out/RELEASE.ZIP", "RELEASE"},
             {"set.tar.gz", "set"},
             {"R.ZIP:DISK1.ZIP:INTRO.EXE", "INTRO"},
             {"../../evil.exe", "evil"},
             {"C:\\DOS\\INTRO.COM", "INTRO"},
             {"..", "intro"},
             {".hidden", "hidden"},
             {"a\x01" "b.exe", "a_b"},
             {"", "intro"}}) {
        EXPECT_EQ(host::outputStem(path), stem) << path;
    }
}

TEST(ImageInput, AFileNameWithAColonIsAFileFirst) {
    const Image image = numbered(5);
    const ScratchFolder folder;
    folder.write("a:b.img", image.bytes);
    // The file a:b.img exists, so the path is taken whole rather than split at its colon.
    EXPECT_TRUE(host::resolveImage((folder.path() / "a:b.img").string()).bytes == image.bytes);
    folder.write("plain.img", image.bytes);
    // An existing file that is not an archive cannot have a member.
    EXPECT_HAS(errorOf((folder.path() / "plain.img").string() + ":X"), "plain.img: not an archive, so it has no member X");
    // When neither the whole path nor the part before the colon opens, the error names the whole
    // input.
    EXPECT_HAS(errorOf((folder.path() / "missing.zip").string() + ":X"), "missing.zip:X: cannot open");
}

// Gives the InputError message for the path, or "(loaded)" when resolving succeeds.
std::string loadError(const std::filesystem::path& path) {
    try {
        (void)host::resolveImage(path);
    } catch (const host::InputError& e) {
        return e.what();
    }
    return "(loaded)";
}

// A bundle cut short: the executable part holds a whole image (the built-in intro), the
// carried one lost its end. Taking the earlier one would play the wrong intro.
TEST(ImageInput, AnImageCutShortIsAnErrorNotAFallBackToAnEarlierOne) {
    Image earlier;
    earlier.view().picture()[0] = 1;
    Image carried;
    carried.view().picture()[0] = 2;
    // 100 filler bytes, a whole image at 100, then a copy short by 1000 bytes at 100 + kImageSize,
    // the offset the error must name.
    std::vector<std::uint8_t> file(100, 0x90);
    file.insert(file.end(), earlier.bytes.begin(), earlier.bytes.end());
    file.insert(file.end(), carried.bytes.begin(), carried.bytes.end() - 1000);
    const ScratchFolder folder;
    folder.write("bundle", file);
    EXPECT_EQ(loadError(folder.path() / "bundle"),
              fmt::format("{}: the content image at offset {} is cut short: its last 1000 bytes are missing",
                          (folder.path() / "bundle").string(), 100 + kImageSize));

    // kImageSize − 1 bytes: one byte short, at offset 0.
    folder.write("short.img", std::span(carried.bytes).first(kImageSize - 1));
    EXPECT_NE(loadError(folder.path() / "short.img").find("at offset 0 is cut short: its last 1 byte is missing"), std::string::npos);
    // A cut-short copy ahead of a whole image is no reason to refuse the whole one.
    std::vector<std::uint8_t> both(carried.bytes.begin(), carried.bytes.end() - 1000);
    both.insert(both.end(), earlier.bytes.begin(), earlier.bytes.end());
    folder.write("both", both);
    // The whole image follows the cut copy directly, at kImageSize − 1000.
    EXPECT_EQ(host::resolveImage(folder.path() / "both").offset, kImageSize - 1000);
}


}  // namespace
}  // namespace retrace::test::authoring
