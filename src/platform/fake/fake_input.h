#pragma once
// Key states set by tests and a log of the input sent.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/input.h"

namespace tessary::platform {

class FakeInput final : public Input {
 public:
  bool is_key_down(VirtualKey key) override;
  std::uint32_t send_input(std::span<const KeyInput> events) override;

  void set_key_down(VirtualKey key, bool down);
  // Only the first `count` events of each batch get through.
  void limit_sends(std::optional<std::uint32_t> count);
  // Every event sent so far.
  std::vector<KeyInput> sent();
  // How many batches send_input was given.
  int batches();
  // Runs inside each send_input, before the events are taken.
  void on_send(std::function<void()> hook);

 private:
  std::mutex mu_;
  std::set<VirtualKey> down_;
  std::optional<std::uint32_t> limit_;
  std::vector<KeyInput> sent_;
  int batches_ = 0;
  std::function<void()> on_send_;
};

}  // namespace tessary::platform
