#pragma once
// The program's one diagnostic channel: standard error, and the log file once
// its path is set; what was said before that reaches the file then.

#include <filesystem>
#include <string_view>

namespace tessary {

void log_line(std::string_view message);
// Standard error only ("tessary: " + message), for the few messages that never
// reach the log file.
void log_stderr(std::string_view message);
// Takes effect once; later calls leave the first path.
void set_log_path(const std::filesystem::path& path);

}  // namespace tessary
