#pragma once
// Image decoding to 8-bit RGBA. The format is taken from the data's first
// bytes, never from a file name. Every decoder rejects an empty image or one
// above kMaxImagePixels before it allocates pixels, and reports corrupt or
// truncated data as an error.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

enum class ImageFormat { unknown, png, jpeg, gif, webp, bmp, tiff };

ImageFormat detect_image_format(std::span<const uint8_t> data);
std::string_view image_format_name(ImageFormat format);

// PNG, JPEG, GIF (first frame), WebP (first frame), BMP and TIFF.
Result<RgbaImage> decode_image(std::span<const uint8_t> data);

// A device-independent bitmap as the clipboard holds it: a
// BITMAPINFOHEADER, V4 or V5 header (or the old 12-byte core header), then
// optional colour masks and palette, then the pixels; no file header.
Result<RgbaImage> decode_dib(std::span<const uint8_t> data);

}  // namespace tessary
