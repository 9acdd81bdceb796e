#pragma once
// A whole file read at once. Only regular files are read: a FIFO or a device
// under a file's name would block the reader or never end.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/result.h"

namespace tessary {

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

// The error is the system's text; `os_error`, when given, receives its errno
// (EISDIR for a folder, 0 for anything else that is not a regular file).
// A file of more than `max_bytes` is refused with EFBIG without reading it
// (one that grows past it while it is read, once it has).
Result<std::string> read_file(const std::filesystem::path& path, int* os_error = nullptr,
                              std::uint64_t max_bytes = kNoSizeLimit);
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, int* os_error = nullptr,
                                                  std::uint64_t max_bytes = kNoSizeLimit);

// The arguments this process was started with, its program first
// (/proc/self/cmdline); empty when it cannot be read.
std::vector<std::string> own_command_line();

}  // namespace tessary
