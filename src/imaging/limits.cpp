#include "imaging/limits.h"

#include <string>

namespace tessary {

Status check_image_size(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0)
    return error("image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
    return error("image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  return {};
}

}  // namespace tessary
