// pack's source parsers on arbitrary input: each either gives a result or throws InputError.
// The first byte picks the parser; the rest is its input:
//   0  script notation text          1  end screen text
//   2  PNG bytes (read as a picture)  3  a whole source folder: intro.toml, script.txt,
//      endscreen.txt, picture.png, font.png and palette.gpl, in that order, split by
//      "\n%%\n" (empty or missing parts are left out of the folder)
//   4  a palette file (GIMP .gpl or .hex lines)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/authoring/end_screen_text.hpp"
#include "host/authoring/indexed_png.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/authoring/source_palette.hpp"
#include "host/common/errors.hpp"

namespace {

namespace fs = std::filesystem;
using namespace retrace::host::authoring;

// One folder per process, emptied before each folder input.
const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("fuzz_pack_sources." + std::to_string(::getpid()));
        fs::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        return p;
    }();
    return folder;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void packFolder(std::string_view input) {
    static constexpr std::string_view kNames[] = {"intro.toml", "script.txt", "endscreen.txt", "picture.png", "font.png",
                                                  "palette.gpl"};
    static constexpr std::string_view kSplit = "\n%%\n";
    for (const auto& entry : fs::directory_iterator(scratch())) fs::remove_all(entry.path());
    for (const auto name : kNames) {
        const auto end = input.find(kSplit);
        const auto part = input.substr(0, end);
        if (!part.empty()) writeFile(scratch() / name, part);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + kSplit.size());
    }
    (void)packSources(scratch());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 5) {
        case 0: {
            const auto bytes = parseScriptText(input, "script.txt", 2);
            (void)scriptToText(bytes, 2);
            break;
        }
        case 1: {
            const auto screen = parseEndScreenText(input, "endscreen.txt");
            (void)endScreenToText(screen.cells);
            break;
        }
        case 2: {
            const auto path = scratch() / "input.png";
            writeFile(path, input);
            (void)readIndexedPng(path);
            break;
        }
        case 3:
            packFolder(input);
            break;
        default: {
            const auto path = scratch() / "input.gpl";
            writeFile(path, input);
            (void)readPaletteFile(path);
            break;
        }
        }
    } catch (const retrace::host::InputError&) {
    }
    return 0;
}
