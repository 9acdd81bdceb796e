/*
 * Advances a fake clock by each requested pause and records the pause, then runs the test's hook
 * after the lock is released.
 */
#include "platform/fake/fake_sleeper.h"

namespace tessary::platform {

void FakeSleeper::sleep(std::chrono::milliseconds duration) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    now_ += duration;
    sleeps_.push_back(duration);
    // The hook is copied under the lock and called after it, so the hook can call now(), sleeps()
    // or on_sleep() without deadlocking on the non-recursive mutex.
    hook = hook_;
  }
  if (hook) hook();
}

bool FakeSleeper::sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
  sleep(duration);
  // The stop token is checked only once the full pause and its hook are over.
  return !stop.stop_requested();
}

std::chrono::steady_clock::time_point FakeSleeper::now() {
  std::lock_guard lock(mu_);
  return now_;
}

void FakeSleeper::on_sleep(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

std::vector<std::chrono::milliseconds> FakeSleeper::sleeps() {
  std::lock_guard lock(mu_);
  return sleeps_;
}

std::chrono::milliseconds FakeSleeper::total_slept() {
  std::lock_guard lock(mu_);
  std::chrono::milliseconds total{0};
  for (auto d : sleeps_) total += d;
  return total;
}

}  // namespace tessary::platform
