// The --keys parser on arbitrary text: it either parses or throws InputError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/common/errors.hpp"
#include "host/session/key_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto events = retrace::host::parseKeyScript(text);
        retrace::host::KeyScript script(events);
        retrace::machine::ScanCodes codes;
        for (std::int64_t f = -1; f < 64; ++f) script.keysAfterFrame(f, codes);
    } catch (const retrace::host::InputError&) {
    }
    return 0;
}
