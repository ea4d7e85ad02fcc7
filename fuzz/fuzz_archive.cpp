// The archive reader on arbitrary bytes: every archive format and filter enabled, nested
// archives, member names, and the bounds. Small limits make the bounds reachable; whatever the
// bytes, reading ends with the members, one InputError, or nothing found, never a crash, a hang
// or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/common/errors.hpp"
#include "host/input/archive.hpp"

namespace {

using retrace::host::ArchiveBudget;
using retrace::host::ArchiveLimits;
using retrace::host::ArchiveMember;

void readNested(std::span<const std::uint8_t> bytes, const std::string& name, int level, const ArchiveLimits& limits,
                ArchiveBudget& budget) {
    retrace::host::readArchive(
        bytes, name, limits, budget,
        [&](ArchiveMember&& member) {
            if (member.bytes.size() > limits.memberBytes) std::abort();
            for (const char c : member.path) {
                if (static_cast<unsigned char>(c) < 0x20) std::abort();  // names are shown readably
            }
            if (level < limits.depth && retrace::host::isArchive(member.bytes)) {
                readNested(member.bytes, name + ":" + member.path, level + 1, limits, budget);
            }
        },
        [](const std::string&) {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ArchiveLimits limits;
    limits.memberBytes = std::size_t{1} << 20;
    limits.totalBytes = std::size_t{4} << 20;
    limits.members = 256;
    limits.depth = 2;
    ArchiveBudget budget(limits);
    try {
        readNested(std::span<const std::uint8_t>(data, size), "fuzz", 0, limits, budget);
    } catch (const retrace::host::InputError&) {
    }
    if (budget.bytesLeft > limits.totalBytes) std::abort();
    return 0;
}
