/*
 * Builds a clipboard bitmap from an RGBA image. A 124-byte BITMAPV5HEADER is written little-endian
 * field by field, followed by 32-bit BGRA pixels with the rows flipped to bottom-up order. Sizes
 * are checked first so that every header field fits its 32 bits.
 */
#include "clipboard/dib.h"

#include <limits>

namespace tessary {
namespace {

constexpr std::uint32_t kBiBitfields = 3;

void put_u32(std::uint8_t* p, std::uint32_t v) {
  // Lowest byte first.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

Result<std::vector<std::uint8_t>> rgba_to_dibv5(const RgbaImage& image) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  // Each dimension must fit a signed 32-bit header field.
  if (w == 0 || h == 0 || w > kMax || h > kMax) return error("image size is out of range");
  const std::uint64_t pixel_bytes = w * h * 4;
  // The pixel size and the whole block must fit in 32 bits; 32768 x 32768 gives 4,294,967,296
  // pixel bytes, which is over the limit.
  if (pixel_bytes > std::numeric_limits<std::uint32_t>::max() - kBitmapV5HeaderSize) {
    return error("image is too large");
  }
  if (image.rgba.size() < pixel_bytes) return error("image pixels are missing");

  // The block is zero-filled, so every field not written below (resolution, colours used, colour
  // endpoints, gamma) stays zero.
  std::vector<std::uint8_t> dib(kBitmapV5HeaderSize + pixel_bytes, 0);
  std::uint8_t* h5 = dib.data();
  put_u32(h5 + 0, kBitmapV5HeaderSize);
  put_u32(h5 + 4, static_cast<std::uint32_t>(w));
  put_u32(h5 + 8, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
  put_u16(h5 + 12, 1);                             // planes
  put_u16(h5 + 14, 32);                            // bits per pixel
  put_u32(h5 + 16, kBiBitfields);
  put_u32(h5 + 20, static_cast<std::uint32_t>(pixel_bytes));
  put_u32(h5 + 40, 0x00FF0000);  // red mask
  put_u32(h5 + 44, 0x0000FF00);  // green mask
  put_u32(h5 + 48, 0x000000FF);  // blue mask
  put_u32(h5 + 52, 0xFF000000);  // alpha mask
  put_u32(h5 + 56, 0x73524742);  // LCS_sRGB
  put_u32(h5 + 108, 4);          // LCS_GM_IMAGES

  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* src = image.rgba.data() + y * row;
    // Source row y goes to row h-1-y, so in a 3-row image the top row lands last in memory. Red
    // and blue swap to give B, G, R, A.
    std::uint8_t* dst = dib.data() + kBitmapV5HeaderSize + (h - 1 - y) * row;
    for (std::size_t x = 0; x < row; x += 4) {
      dst[x + 0] = src[x + 2];
      dst[x + 1] = src[x + 1];
      dst[x + 2] = src[x + 0];
      dst[x + 3] = src[x + 3];
    }
  }
  return dib;
}

}  // namespace tessary
