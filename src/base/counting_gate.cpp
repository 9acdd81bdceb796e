/*
 * A mutex and condition variable guard a free-permit count. Each Permit's destructor calls leave,
 * which frees one waiter.
 */
#include "base/counting_gate.h"

namespace tessary {

CountingGate::Permit CountingGate::enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  freed_.wait(lock, [this] { return free_ > 0; });
  --waiting_;
  --free_;
  return Permit(*this);
}

void CountingGate::leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  // The notification is sent after the lock is released, so the woken thread does not block on it.
  freed_.notify_one();
}

std::size_t CountingGate::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

}  // namespace tessary
