#pragma once
// JPEG files written with libjpeg itself, apart from the other formats' so
// that tests of what reads JPEG need no more than libjpeg.

#include <cstdint>
#include <vector>

#include "imaging/rgba_image.h"

namespace tessary::testing {

using Bytes = std::vector<uint8_t>;

Bytes write_jpeg(const RgbaImage& image, int quality = 95);

// Grey JPEGs of any size, written row by row from one row buffer, so that a
// test can have a file that names a huge size without holding its pixels.
// A gradient from black at the left to white at the right:
Bytes write_gray_jpeg(uint32_t width, uint32_t height, bool progressive);
// One shade all over:
Bytes write_flat_jpeg(uint32_t width, uint32_t height, uint8_t grey);

}  // namespace tessary::testing
