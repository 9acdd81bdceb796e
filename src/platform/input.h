#pragma once
// Keyboard state and synthesised keyboard input.

#include <cstdint>
#include <span>

#include "platform/types.h"

namespace tessary::platform {

class Input {
 public:
  virtual ~Input() = default;

  // Whether the key is held right now, whatever window has the focus.
  virtual bool is_key_down(VirtualKey key) = 0;

  // Sends the events in order as one batch; returns how many were sent.
  virtual std::uint32_t send_input(std::span<const KeyInput> events) = 0;
};

}  // namespace tessary::platform
