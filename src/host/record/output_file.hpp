// Where a recording goes. A regular file (new or existing) is written under a temporary name
// in the same folder and renamed into place only when complete, so a failed recording never
// leaves a half-written file under the requested name. A device or pipe that already exists
// (/dev/null, a FIFO) is written directly: it cannot be replaced, and must not be.
#pragma once

#include <filesystem>
#include <string>

namespace retrace::host::record {

class OutputFile {
public:
    // Throws InputError when the target cannot be written (missing folder, a folder, ...).
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless committed

    // The path to write to: the temporary file, or the target itself when it is a device.
    [[nodiscard]] const std::filesystem::path& writePath() const { return write_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }
    [[nodiscard]] bool direct() const { return write_ == target_; }
    // Whether the output can be read back and rewritten: not a pipe or a terminal.
    [[nodiscard]] bool seekable() const;
    // Renames the finished file into place; throws InputError on failure.
    void commit();
    // "OUT: what: reason" for messages.
    [[nodiscard]] std::string describe(std::string_view what, std::string_view reason) const;

private:
    std::filesystem::path target_;
    std::filesystem::path write_;
    bool pending_ = false;
};

// Whether a path names an existing device, FIFO or socket (written in place, never replaced).
bool isSpecialFile(const std::filesystem::path& path);

}  // namespace retrace::host::record
