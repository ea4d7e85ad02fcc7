// How the window writes a screenshot: the host gives the writer, the window the frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace retrace::host::window {

// Writes a screenshot (640x400 RGB24, as the display shows it) to the path; throws InputError.
using ShotWriter = std::function<void(const std::filesystem::path& path, const std::uint8_t* rgb)>;

}  // namespace retrace::host::window
