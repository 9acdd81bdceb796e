#pragma once
// Device-independent bitmaps as the clipboard holds them (no file header);
// formats/bmp_file.h puts the file header in front for a BMP decoder.

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

inline constexpr std::size_t kBitmapV5HeaderSize = 124;

// A bottom-up 32-bit BITMAPV5HEADER bitmap with alpha, in sRGB.
Result<std::vector<std::uint8_t>> rgba_to_dibv5(const RgbaImage& image);

}  // namespace tessary
