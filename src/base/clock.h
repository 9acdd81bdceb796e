#pragma once
// The wall clock, injectable so that time rules can be tested.

#include <atomic>
#include <cstdint>

namespace tessary {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 UTC; negative when the clock reads earlier.
  virtual std::int64_t unix_millis() const = 0;
};

// The precise system clock.
class SystemClock final : public Clock {
 public:
  std::int64_t unix_millis() const override;
};

// A clock that tests set by hand.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t millis = 0) : millis_(millis) {}
  std::int64_t unix_millis() const override { return millis_.load(); }
  void set(std::int64_t millis) { millis_.store(millis); }
  void advance(std::int64_t millis) { millis_.fetch_add(millis); }

 private:
  std::atomic<std::int64_t> millis_;
};

// The process's clock: the system clock unless a test installed another.
const Clock& clock();
void set_clock_for_testing(const Clock* clock);

// Milliseconds since 1970 truncated to whole milliseconds, 0 before 1970.
std::uint64_t now_ms();
// Whole seconds since 1970, 0 before 1970.
std::uint64_t now_seconds();

}  // namespace tessary
