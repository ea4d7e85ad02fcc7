/*
 * Scratch folders are named under the system temporary folder from the process id and a counter
 * shared by the process, so folders differ within one run and between runs at the same time. The
 * constructor removes any leftover folder of that name and creates it empty. The destructor
 * removes it and ignores errors, so it does not throw. Each write creates or truncates one file
 * inside it.
 */
#include "host/authoring/authoring_fixtures.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

namespace retrace::test::authoring {

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("retrace-authoring-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchFolder::write(std::string_view name, std::string_view text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

void ScratchFolder::write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace retrace::test::authoring
