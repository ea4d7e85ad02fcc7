// A key file (record --keys-file) from arbitrary bytes: names, positions, separators, NUL and
// binary. It either gives a key script that parses, or throws InputError with one line that
// names the file and holds no control byte; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/common/errors.hpp"
#include "host/session/key_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace retrace;
    try {
        const std::string text = host::keyFileScript(std::span(data, size), "keys.txt");
        host::KeyScript script(host::parseKeyScript(text));
        machine::ScanCodes codes;
        for (std::int64_t f = -1; f < 64; ++f) script.keysAfterFrame(f, codes);
    } catch (const host::InputError& e) {
        const std::string_view message = e.what();
        if (!message.starts_with("keys.txt:")) std::abort();
        for (const char c : message) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    return 0;
}
