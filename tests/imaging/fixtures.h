#pragma once
// Small images written with the format libraries themselves (or by hand for
// BMP), so that every decoder is checked against an independent writer.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/rgba_image.h"
#include "jpeg_fixtures.h"

namespace tessary::testing {

// A w×h image with distinct values in every channel, alpha included.
RgbaImage gradient(uint32_t width, uint32_t height, bool opaque = false);

// Two frames; the first uses `image` quantised to its own colours (at most
// 256), the second is all one colour. Pixels with alpha 0 are transparent.
Bytes write_gif(const RgbaImage& image, bool interlace);
Bytes write_webp_lossless(const RgbaImage& image);
Bytes write_tiff(const RgbaImage& image);
Bytes write_png_interlaced_gray16(uint32_t width, uint32_t height);

// A grey image of any size, written row by row from one row buffer, so that
// a test can have a file that names a huge size without holding its pixels.
Bytes write_gray_png(uint32_t width, uint32_t height);

enum class BmpKind { rgb24, rgb32_no_alpha, rgb32_alpha, v5_bitfields_alpha, rgb565, palette8, palette1 };
// With `file_header` a .bmp file, without it a clipboard DIB.
Bytes write_bmp(const RgbaImage& image, BmpKind kind, bool top_down, bool file_header);

}  // namespace tessary::testing
