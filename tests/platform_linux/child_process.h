#pragma once
// Other applications for the tests: xclip, xdotool and small X clients,
// started by pid and ended by pid.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH) with `input` on its standard input
  // (closed after writing) and its standard output captured; standard error
  // is appended to `error_file`.
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv, const std::string& input = {},
                                           const std::string& error_file = "/dev/null");
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();  // ends the child if it still runs

  pid_t pid() const { return pid_; }
  bool running();
  // Reads standard output until the child closes it or the time is up.
  std::string read_output(std::chrono::milliseconds limit);
  // Reads standard output until `needle` has appeared; false on timeout.
  bool read_until(const std::string& needle, std::chrono::milliseconds limit);
  // Waits for the exit; nullopt when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void kill_now();

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  std::string seen_;
};

// Runs a command to its end and returns its output (nullopt on a timeout
// or a non-zero exit).
std::optional<std::string> run_output(const std::vector<std::string>& argv, const std::string& input = {},
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));

bool has_display();

}  // namespace tessary::testing
