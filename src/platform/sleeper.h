#pragma once
// Pauses and the monotonic clock of the retry and wait loops, injectable so
// that tests run them without waiting.

#include <chrono>
#include <stop_token>

namespace tessary::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // Sleeps as sleep() does, but ends as soon as `stop` is requested; false
  // when it was.
  virtual bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The real thing.
class SystemSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override;
  bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) override;
  std::chrono::steady_clock::time_point now() override;
};

}  // namespace tessary::platform
