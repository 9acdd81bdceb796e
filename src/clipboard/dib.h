#pragma once
// Device-independent bitmaps as the clipboard holds them (no file header).

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

inline constexpr std::size_t kBitmapV5HeaderSize = 124;

// The same bitmap with a BMP file header in front, for a BMP decoder.
Result<std::vector<std::uint8_t>> dib_as_bmp_file(std::span<const std::uint8_t> dib);

// A bottom-up 32-bit BITMAPV5HEADER bitmap with alpha, in sRGB.
Result<std::vector<std::uint8_t>> rgba_to_dibv5(const RgbaImage& image);

}  // namespace tessary
