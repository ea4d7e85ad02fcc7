// Build-time tool: packs the demo's sources and writes the image both as a file and as a C++
// source that defines it for the retrace program.
//   retrace_pack_tool FOLDER IMAGE_OUT CPP_OUT
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"

int main(int argc, char** argv) {
    using namespace retrace::host;
    if (argc != 4) {
        std::fputs("usage: retrace_pack_tool FOLDER IMAGE_OUT CPP_OUT\n", stderr);
        return 2;
    }
    try {
        const auto packed = authoring::packSourcesWithPlaces(argv[1]);
        const auto& image = packed.image;
        // The built-in intro keeps every limit and shows as its sources look.
        for (const auto& line : packed.brokenLimits) fmt::print(stderr, "{}\n", line);
        for (const auto& line : packed.warnings) fmt::print(stderr, "{}\n", line);
        if (!packed.brokenLimits.empty() || !packed.warnings.empty()) return 1;
        AtomicFile bin(argv[2]);
        bin.write(image);
        bin.commit();
        std::string cpp =
            "// Generated at build time from the demo folder by retrace_pack_tool.\n"
            "#include <cstdint>\n"
            "namespace retrace::host {\n"
            "extern const std::uint8_t kBuiltinIntroImage[159097];\n"
            "const std::uint8_t kBuiltinIntroImage[159097] = {\n";
        for (std::size_t i = 0; i < image.size(); ++i) {
            cpp += fmt::format("{},", image[i]);
            if (i % 32 == 31) cpp += '\n';
        }
        cpp += "};\n}  // namespace retrace::host\n";
        AtomicFile out(argv[3]);
        out.write(std::span(reinterpret_cast<const std::uint8_t*>(cpp.data()), cpp.size()));
        out.commit();
    } catch (const InputError& e) {
        fmt::print(stderr, "retrace_pack_tool: {}\n", e.what());
        return 1;
    }
    return 0;
}
