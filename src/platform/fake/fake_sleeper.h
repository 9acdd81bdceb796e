#pragma once
// A clock that moves only when something sleeps. Each sleep is recorded and
// may run a test's hook, so a test can change the world between polls.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/sleeper.h"

namespace tessary::platform {

class FakeSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override;
  // The whole pause, as sleep(); false when the hook or another thread
  // asked for the stop by its end.
  bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) override;
  std::chrono::steady_clock::time_point now() override;

  // Runs after each sleep, outside the sleeper's lock.
  void on_sleep(std::function<void()> hook);
  std::vector<std::chrono::milliseconds> sleeps();
  std::chrono::milliseconds total_slept();

 private:
  std::mutex mu_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void()> hook_;
};

}  // namespace tessary::platform
