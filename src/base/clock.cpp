/*
 * Every time reading goes through one atomic pointer to a Clock. Tests may swap that pointer; the
 * pointer is not owned, so the installed clock must outlive its use.
 */
#include "base/clock.h"

#include <chrono>

namespace tessary {

std::int64_t SystemClock::unix_millis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
const SystemClock system_clock_instance;
std::atomic<const Clock*> current_clock{&system_clock_instance};
}  // namespace

const Clock& clock() { return *current_clock.load(std::memory_order_acquire); }

void set_clock_for_testing(const Clock* c) {
  // Null restores the system clock.
  current_clock.store(c ? c : &system_clock_instance, std::memory_order_release);
}

std::uint64_t now_ms() {
  const std::int64_t ms = clock().unix_millis();
  // A negative reading clamps to 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// For example, 1999 ms gives 1.
std::uint64_t now_seconds() { return now_ms() / 1000; }

}  // namespace tessary
