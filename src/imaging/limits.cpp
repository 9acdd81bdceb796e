#include "imaging/limits.h"

#include <string>

namespace tessary {

Status check_image_size(uint64_t width, uint64_t height, uint64_t max_pixels) {
  if (width == 0 || height == 0)
    return error("image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  if (width > max_pixels || height > max_pixels || width * height > max_pixels)
    return error("image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  return {};
}

}  // namespace tessary
