#pragma once
// Keyboard state from XQueryKeymap and synthesised keys through XTest.

#include <memory>

#include "platform/input.h"

namespace tessary::x11 {

class DesktopConnection;

class XTestInput final : public platform::Input {
 public:
  explicit XTestInput(std::shared_ptr<DesktopConnection> connection) : connection_(std::move(connection)) {}

  bool is_key_down(platform::VirtualKey key) override;
  // Stops at the first key that has no keycode in the current layout.
  std::uint32_t send_input(std::span<const platform::KeyInput> events) override;

 private:
  std::shared_ptr<DesktopConnection> connection_;
};

}  // namespace tessary::x11
