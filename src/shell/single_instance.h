#pragma once
// One running instance per identifier and display: a lock file held with
// flock (the kernel drops it when the process dies, so a stale lock after a
// crash is simply taken over) and a Unix socket beside it on which the first
// instance receives the arguments and working folder of later launches.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace tessary::shell {

struct Launch {
  std::vector<std::string> args;
  std::string working_dir;
};

class SingleInstance {
 public:
  using Callback = std::function<void(Launch)>;

  enum class Role { kPrimary, kForwarded };

  // Folder for the lock and socket: $XDG_RUNTIME_DIR, else /tmp/<uid>
  // (created 0700 and checked to belong to us).
  static Result<std::filesystem::path> default_folder();
  // "<identifier>-<display>" with unsafe characters of the display replaced.
  static std::string instance_name(const std::string& identifier, const std::string& display);

  // Becomes the primary instance (and then calls `callback`, on its own
  // thread, for every later launch) or hands `launch` to the primary.
  static Result<Role> acquire(const std::filesystem::path& folder, const std::string& name, const Launch& launch,
                              Callback callback, std::unique_ptr<SingleInstance>& primary);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path, Callback callback);
  void serve();

  int lock_fd_;
  int listen_fd_;
  int wake_fds_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  Callback callback_;
  std::thread thread_;
};

}  // namespace tessary::shell
