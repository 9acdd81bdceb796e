#pragma once
// The state behind log_line, as an object so that tests can make fresh ones.

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

class LogWriter {
 public:
  explicit LogWriter(int stderr_fd = 2) : stderr_fd_(stderr_fd) {}
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  ~LogWriter();

  // Standard error, then the log file once its path is set. Never fails.
  void line(std::string_view message);
  void to_stderr(std::string_view message);
  // The first call wins; later calls leave the first path.
  void set_path(const std::filesystem::path& path);

 private:
  const int stderr_fd_;
  std::atomic<const std::string*> path_{nullptr};
  // Whether the link now in the file's place has been reported.
  std::atomic<bool> link_refused_{false};
};

}  // namespace tessary
