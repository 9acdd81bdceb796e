// BMP files and clipboard bitmaps (DIB) by hand: 1, 4 and 8-bit palettes,
// 16, 24 and 32-bit pixels, BI_RGB and BI_BITFIELDS, bottom-up and top-down.
// Every offset and size is checked against the data before pixels are
// allocated, so a header that lies about its size is an error.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "imaging/decode.h"
#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary {
namespace {

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr size_t kFileHeaderSize = 14;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A colour channel given as a bit mask. get shifts the masked bits down and scales 0..max onto
// 0..255, rounding to nearest. Example: mask 0x7c00 gives shift 10 and max 31, and a raw value of
// 16 becomes (16*255+15)/31 = 132. With mask 0, max stays 0, so callers call get only when the
// mask is nonzero.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  uint8_t get(uint32_t pixel) const {
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Layout {
  int64_t width = 0;
  int64_t height = 0;  // positive; `top_down` tells the order
  bool top_down = false;
  uint32_t bpp = 0;
  uint32_t compression = kBiRgb;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool has_masks = false;
  size_t palette_offset = 0;  // the colour table, `palette_count` entries
  size_t palette_entry = 4;
  uint32_t palette_count = 0;
  size_t masks_end = 0;  // header, masks and palette end here
};

// Reads and checks the header, masks and colour table of a DIB that starts at `dib`'s first byte.
// The returned masks_end is where the pixels follow when no separate offset is given.
Result<Layout> read_layout(std::span<const uint8_t> dib, SizeLimit limit) {
  if (dib.size() < 12) return error("bitmap header truncated");
  const uint8_t* p = dib.data();
  const uint32_t header_size = u32(p);
  Layout l;
  // The core header has unsigned 16-bit sides, always bottom-up rows, no compression field and no
  // masks, and colour entries of three bytes.
  if (header_size == 12) {  // BITMAPCOREHEADER
    l.width = u16(p + 4);
    l.height = u16(p + 6);
    l.bpp = u16(p + 10);
    l.palette_entry = 3;
  } else if ((header_size == 40 || header_size == 52 || header_size == 56 || header_size == 108 ||
              header_size == 124) &&
             header_size <= dib.size()) {
    const int32_t w = static_cast<int32_t>(u32(p + 4));
    const int32_t h = static_cast<int32_t>(u32(p + 8));
    // A negative height marks top-down rows, and its magnitude is kept as the height. INT32_MIN is
    // refused together with a negative width.
    if (w < 0 || h == INT32_MIN) return error("bitmap has a negative size");
    l.width = w;
    l.top_down = h < 0;
    l.height = h < 0 ? -int64_t{h} : h;
    l.bpp = u16(p + 14);
    l.compression = u32(p + 16);
    l.palette_count = u32(p + 32);
    if (header_size >= 52) {
      // Headers of 52 bytes or more carry the red, green and blue masks at offset 40, and those of
      // 56 or more the alpha mask after them.
      for (int i = 0; i < (header_size >= 56 ? 4 : 3); ++i) l.masks[i] = u32(p + 40 + 4 * i);
    }
  } else {
    return error("bitmap header size " + std::to_string(header_size) + " not supported");
  }
  // The sides are checked against `limit` before the palette or pixels are touched.
  if (Status size = check_image_size(uint64_t(l.width), uint64_t(l.height), limit); !size) return Error{size.error()};

  size_t pos = header_size;
  if (l.compression == kBiBitfields || l.compression == kBiAlphaBitfields) {
    if (l.bpp != 16 && l.bpp != 32) return error("bitmap bit fields need 16 or 32 bits per pixel");
    // After the 40-byte header the masks are separate dwords, so pos moves past them and the
    // colour table and pixels start later.
    if (header_size == 40) {  // the masks follow the short header
      const size_t count = l.compression == kBiAlphaBitfields ? 4 : 3;
      if (dib.size() < pos + 4 * count) return error("bitmap colour masks truncated");
      for (size_t i = 0; i < count; ++i) l.masks[i] = u32(p + pos + 4 * i);
      pos += 4 * count;
    }
    if (l.compression == kBiBitfields && header_size < 56) l.masks[3] = 0;
    l.has_masks = true;
  } else if (l.compression != kBiRgb) {
    return error("compressed bitmaps are not supported");
  }

  switch (l.bpp) {
    case 1: case 4: case 8:
      // A count of 0 means the full table, e.g. 256 entries at 8 bits.
      if (l.palette_count == 0) l.palette_count = 1u << l.bpp;
      break;
    case 16:
      // 16-bit pixels without masks default to 5 bits each of red, green and blue.
      if (!l.has_masks) l.masks[0] = 0x7c00, l.masks[1] = 0x03e0, l.masks[2] = 0x001f, l.has_masks = true;
      break;
    case 24: case 32:
      break;
    default:
      return error("bitmap with " + std::to_string(l.bpp) + " bits per pixel not supported");
  }
  // Deeper bitmaps may carry a colour table too; the pixels follow it.
  l.palette_offset = pos;
  // The product is taken in 64 bits, so a huge count from the header cannot wrap and then pass the
  // size check.
  pos += uint64_t{l.palette_count} * l.palette_entry;
  if (dib.size() < pos) return error("bitmap palette truncated");
  l.masks_end = pos;
  return l;
}

Result<RgbaImage> decode_pixels(std::span<const uint8_t> dib, const Layout& l, size_t pixel_offset) {
  const uint64_t row_bytes = (uint64_t(l.width) * l.bpp + 7) / 8;
  // Rows are padded to a multiple of four bytes. Example: width 3 at 24 bits gives row_bytes 9 and
  // stride 12.
  const uint64_t stride = (uint64_t(l.width) * l.bpp + 31) / 32 * 4;
  // The last row may come without its padding.
  const uint64_t needed = pixel_offset + stride * uint64_t(l.height - 1) + row_bytes;
  // Both checks are needed: pixel_offset alone past the data is refused even if the sum were to
  // wrap.
  if (pixel_offset > dib.size() || needed > dib.size()) return error("bitmap pixel data truncated");

  RgbaImage image;
  image.width = static_cast<uint32_t>(l.width);
  image.height = static_cast<uint32_t>(l.height);
  image.rgba.resize(size_t{image.width} * image.height * 4);

  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
  const uint8_t* palette = dib.data() + l.palette_offset;
  bool any_alpha = false;
  for (uint32_t y = 0; y < image.height; ++y) {
    // The output is always top-down, so bottom-up source rows are read from the last one up.
    const uint32_t src_y = l.top_down ? y : image.height - 1 - y;
    const uint8_t* in = dib.data() + pixel_offset + stride * src_y;
    uint8_t* out = image.rgba.data() + size_t{y} * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x, out += 4) {
      switch (l.bpp) {
        case 1: case 4: case 8: {
          const uint32_t bit = x * l.bpp;
          // Indices are packed from the high bits of each byte. At 4 bits, x = 2 is the high
          // nibble of byte 1 (shift 4) and x = 3 its low nibble (shift 0).
          const uint32_t index = (in[bit / 8] >> (8 - l.bpp - bit % 8)) & ((1u << l.bpp) - 1);
          // An index past the colour table gives opaque black instead of reading beyond it.
          if (index >= l.palette_count) {
            out[0] = out[1] = out[2] = 0;
          } else {
            const uint8_t* c = palette + size_t{index} * l.palette_entry;
            // Colour table entries are stored blue, green, red.
            out[0] = c[2], out[1] = c[1], out[2] = c[0];
          }
          out[3] = 255;
          break;
        }
        case 24: {
          const uint8_t* c = in + size_t{x} * 3;
          out[0] = c[2], out[1] = c[1], out[2] = c[0], out[3] = 255;
          break;
        }
        default: {
          const uint32_t px = l.bpp == 16 ? u16(in + size_t{x} * 2) : u32(in + size_t{x} * 4);
          if (l.has_masks) {
            // A channel without a mask comes out 0, and alpha without a mask comes out opaque.
            out[0] = red.mask ? red.get(px) : 0;
            out[1] = green.mask ? green.get(px) : 0;
            out[2] = blue.mask ? blue.get(px) : 0;
            out[3] = alpha.mask ? alpha.get(px) : 255;
          } else {  // 32-bit BI_RGB: B G R and a fourth byte that may be alpha
            // The dword is little-endian, so its bytes B, G, R, A put red in bits 16 to 23 and the
            // fourth byte in the top eight.
            out[0] = uint8_t(px >> 16), out[1] = uint8_t(px >> 8), out[2] = uint8_t(px), out[3] = uint8_t(px >> 24);
          }
          any_alpha |= out[3] != 0;
        }
      }
    }
  }
  // Most writers leave the fourth byte (or the alpha mask's bits) zero: an
  // image whose every alpha is 0 is meant to be opaque.
  if (l.bpp >= 16 && !any_alpha && (!l.has_masks || alpha.mask != 0 || l.bpp == 32))
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

}  // namespace

// A clipboard DIB has no file header, so the pixels start right after the header, masks and colour
// table. It is checked only against a default SizeLimit.
Result<RgbaImage> decode_dib(std::span<const uint8_t> data) {
  Result<Layout> layout = read_layout(data, SizeLimit{});
  if (!layout) return error("bitmap: " + layout.error());
  Result<RgbaImage> image = decode_pixels(data, *layout, layout->masks_end);
  if (!image) return error("bitmap: " + image.error());
  return image;
}

namespace imaging_detail {

Result<RgbaImage> decode_bmp(std::span<const uint8_t> data, SizeLimit limit) {
  if (data.size() < kFileHeaderSize) return error("BMP: file header truncated");
  const std::span<const uint8_t> dib = data.subspan(kFileHeaderSize);
  Result<Layout> layout = read_layout(dib, limit);
  if (!layout) return error("BMP: " + layout.error());
  // The file header's pixel offset counts from the start of the file. It must lie past the header,
  // masks and colour table, and is made relative to the DIB by taking off the 14 bytes. Example: a
  // 40-byte header without a table gives masks_end 40, so offset 54 passes and becomes 40.
  const uint32_t pixel_offset = u32(data.data() + 10);
  if (pixel_offset < kFileHeaderSize + layout->masks_end) return error("BMP: pixel offset inside the header");
  Result<RgbaImage> image = decode_pixels(dib, *layout, pixel_offset - kFileHeaderSize);
  if (!image) return error("BMP: " + image.error());
  return image;
}

}  // namespace imaging_detail
}  // namespace tessary
