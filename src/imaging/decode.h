#pragma once
// Image decoding to 8-bit RGBA. The format is taken from the data's first
// bytes, never from a file name. Every decoder rejects an empty image or one
// above kMaxImagePixels before it allocates pixels, and reports corrupt or
// truncated data as an error.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "imaging/limits.h"
#include "imaging/rgba_image.h"

namespace tessary {

enum class ImageFormat { unknown, png, jpeg, gif, webp, bmp, tiff };

ImageFormat detect_image_format(std::span<const uint8_t> data);
std::string_view image_format_name(ImageFormat format);

// How large a decoded image may be, for callers that show it small or hand
// it to a reader that takes less.
struct DecodeBudget {
  // An image whose header names more pixels is refused before any pixel is
  // decoded...
  uint64_t max_pixels = kMaxImagePixels;
  // ...except a JPEG, when this is set: the codec decodes it at 1/2, 1/4 or
  // 1/8 of each side, the largest of these within max_pixels. Its own
  // buffers are bounded too (8 bytes a pixel of max_pixels), which refuses a
  // progressive file too large for them: such a file keeps every
  // coefficient of the full image while it decodes.
  bool reduce_jpeg = false;
  // An image with a side longer than this is refused from its header, JPEG
  // or not.
  uint64_t max_side = kMaxImagePixels;
};

// PNG, JPEG, GIF (first frame), WebP (first frame), BMP and TIFF.
Result<RgbaImage> decode_image(std::span<const uint8_t> data, const DecodeBudget& budget = {});

// A device-independent bitmap as the clipboard holds it: a
// BITMAPINFOHEADER, V4 or V5 header (or the old 12-byte core header), then
// optional colour masks and palette, then the pixels; no file header.
Result<RgbaImage> decode_dib(std::span<const uint8_t> data);

}  // namespace tessary
