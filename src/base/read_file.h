#pragma once
// A whole file read at once. Only regular files are read: a FIFO or a device
// under a file's name would block the reader or never end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tessary {

// The error is the system's text; `os_error`, when given, receives its errno
// (EISDIR for a folder, 0 for anything else that is not a regular file).
Result<std::string> read_file(const std::filesystem::path& path, int* os_error = nullptr);
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, int* os_error = nullptr);

// The arguments this process was started with, its program first
// (/proc/self/cmdline); empty when it cannot be read.
std::vector<std::string> own_command_line();

}  // namespace tessary
