#include "platform/sleeper.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessary::platform {

void SystemSleeper::sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool SystemSleeper::sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
  // Nothing else notifies it: the wait ends at the time or at the stop
  // request, which wakes it through the token.
  std::mutex mu;
  std::condition_variable_any woken;
  std::unique_lock lock(mu);
  (void)woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

std::chrono::steady_clock::time_point SystemSleeper::now() {
  return std::chrono::steady_clock::now();
}

}  // namespace tessary::platform
