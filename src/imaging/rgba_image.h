#pragma once
// Pixels in 8-bit red, green, blue, alpha order, rows top to bottom.

#include <cstdint>
#include <vector>

namespace tessary {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace tessary
