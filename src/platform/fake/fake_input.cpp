/*
 * Records the key events sent and answers key-state queries from a set that the test fills, all
 * under one mutex.
 */
#include "platform/fake/fake_input.h"

#include <algorithm>

namespace tessary::platform {

bool FakeInput::is_key_down(VirtualKey key) {
  std::lock_guard lock(mu_);
  return down_.count(key) != 0;
}

std::uint32_t FakeInput::send_input(std::span<const KeyInput> events) {
  // The hook is read under the lock but run outside it, so it may change key states or limits
  // without deadlocking.
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    hook = on_send_;
  }
  if (hook) hook();
  std::lock_guard lock(mu_);
  ++batches_;
  auto count = static_cast<std::uint32_t>(events.size());
  // Example: with a limit of 2, a batch of 5 logs its first 2 events and returns 2. Empty batches
  // still count toward batches_.
  if (limit_) count = std::min(count, *limit_);
  sent_.insert(sent_.end(), events.begin(), events.begin() + count);
  return count;
}

void FakeInput::on_send(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  on_send_ = std::move(hook);
}

void FakeInput::set_key_down(VirtualKey key, bool down) {
  std::lock_guard lock(mu_);
  if (down) {
    down_.insert(key);
  } else {
    down_.erase(key);
  }
}

void FakeInput::limit_sends(std::optional<std::uint32_t> count) {
  std::lock_guard lock(mu_);
  limit_ = count;
}

std::vector<KeyInput> FakeInput::sent() {
  std::lock_guard lock(mu_);
  return sent_;
}

int FakeInput::batches() {
  std::lock_guard lock(mu_);
  return batches_;
}

}  // namespace tessary::platform
