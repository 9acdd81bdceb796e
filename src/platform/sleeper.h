#pragma once
// Pauses and the monotonic clock of the retry and wait loops, injectable so
// that tests run them without waiting.

#include <chrono>

namespace tessary::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The real thing.
class SystemSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override;
  std::chrono::steady_clock::time_point now() override;
};

}  // namespace tessary::platform
