/*
 * Rejects image dimensions that are empty or exceed a SizeLimit, naming the size in the error.
 */
#include "imaging/limits.h"

#include <string>

namespace tessary {

Status check_image_size(uint64_t width, uint64_t height, SizeLimit limit) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) return error("image has no pixels (" + size + ")");
  // Sides are checked before the product, so with the default ceiling of 2^28 the product stays
  // below 2^56.
  if (width > limit.max_pixels || height > limit.max_pixels || width * height > limit.max_pixels)
    return error("image too large (" + size + ")");
  if (width > limit.max_side || height > limit.max_side)
    return error("image too large (" + size + "; at most " + std::to_string(limit.max_side) + " pixels a side)");
  return {};
}

}  // namespace tessary
