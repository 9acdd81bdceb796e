#pragma once
// The state behind log_line, as an object so that tests can make fresh ones.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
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
  // Lines said before the path is set are kept (the first kEarlyBytes of
  // them) and written to the file, with the time they were said, once it is.
  void line(std::string_view message);
  void to_stderr(std::string_view message);
  // The first call wins; later calls leave the first path.
  void set_path(const std::filesystem::path& path);

  static constexpr std::size_t kEarlyBytes = 64 * 1024;

 private:
  void append(const std::string& path, const std::string& text);

  const int stderr_fd_;
  std::atomic<const std::string*> path_{nullptr};
  // Guards the early lines and the setting of the path.
  std::mutex early_mu_;
  std::string early_;  // stamped lines, one after the other
  std::size_t early_left_out_ = 0;
  // Whether the link now in the file's place has been reported.
  std::atomic<bool> link_refused_{false};
};

}  // namespace tessary
