#pragma once
// A window handle in a type of its own: the paste target, the window last in front.

#include <cstdint>

namespace tessary {

struct Focus {
  std::uint64_t window = 0;
  bool operator==(const Focus&) const = default;
};

}  // namespace tessary
