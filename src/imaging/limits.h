#pragma once
// The largest image any decoder accepts. Checked against the header before
// any pixel buffer is allocated, so a file that claims a huge size (a
// decompression bomb) costs nothing.

#include <cstdint>

#include "base/result.h"

namespace tessary {

// 16,384 × 16,384 pixels, 1 GiB of RGBA.
inline constexpr uint64_t kMaxImagePixels = 16384ull * 16384ull;

// The most bytes of an image file read whole: what one clipboard transfer
// may bring (the selection reader's bound), so that an image taken from a
// file costs no more than a copied one.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(128) << 20;

// What a caller takes: pixels in all, and pixels on either side.
struct SizeLimit {
  uint64_t max_pixels = kMaxImagePixels;
  uint64_t max_side = kMaxImagePixels;
};

// Fails for an empty image or one above the limit (the ceiling unless a
// caller asks for less).
Status check_image_size(uint64_t width, uint64_t height, SizeLimit limit = {});

}  // namespace tessary
