#pragma once
// One running instance per identifier and display: a lock file held with
// flock (the kernel drops it when the process dies, so a stale lock after a
// crash is simply taken over) and a Unix socket beside it on which the first
// instance receives the arguments and working folder of later launches.
//
// An instance that has begun to quit keeps both until its process ends, so
// that its data is closed before another instance starts, and answers later
// launches that it is quitting: they wait for it to end and then start as
// the instance.
//
// Both live in a folder no other account can enter or create first, and
// both ends of the socket check that the other is the same user: another
// account can neither block a start nor send or receive a launch.

#include <atomic>
#include <chrono>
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

// The folder of the lock and the socket, and the name they share there.
struct InstancePlace {
  std::filesystem::path folder;
  std::string name;
};

class SingleInstance {
 public:
  using Callback = std::function<void(Launch)>;

  enum class Role { kPrimary, kForwarded };

  // Longest wait for a quitting instance to end: its watchers' 5 s and the
  // closing of its database, with room to spare.
  static constexpr std::chrono::seconds kQuitWait{15};

  // $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else
  // may enter; otherwise "<identifier>" in the user's cache folder
  // ($XDG_CACHE_HOME or ~/.cache, as GLib falls back), made private there.
  // The cache folder may be shared by several machines, so names there also
  // carry the host.
  static Result<InstancePlace> default_place(const std::string& identifier, const std::string& display);
  // "<prefix>-<display>" with unsafe characters of the display replaced.
  static std::string instance_name(const std::string& prefix, const std::string& display);

  // Becomes the primary instance (and then calls `callback`, on its own
  // thread, for every later launch) or hands `launch` to the primary. A
  // primary that is quitting is waited for, kQuitWait at most, and then
  // replaced. A lock or socket of another user's in `folder` is an error,
  // never a hand-over.
  static Result<Role> acquire(const std::filesystem::path& folder, const std::string& name, const Launch& launch,
                              Callback callback, std::unique_ptr<SingleInstance>& primary);

  // From now on later launches are told that this instance is quitting and
  // are not passed to the callback. Any thread.
  void quit_begins() { quitting_ = true; }

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int folder_fd, int lock_fd, int listen_fd, std::string socket_name, Callback callback);
  void serve();

  int folder_fd_;
  int lock_fd_;
  int listen_fd_;
  int wake_fds_[2] = {-1, -1};
  std::string socket_name_;
  Callback callback_;
  std::atomic<bool> quitting_{false};
  std::thread thread_;
};

}  // namespace tessary::shell
