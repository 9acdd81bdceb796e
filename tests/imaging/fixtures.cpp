/*
 * Writes test images through giflib, libtiff, libpng and libwebp, or by hand for BMP, and returns
 * each whole file as bytes. giflib and libwebp write to memory; libtiff and the libpng writers go
 * through a temporary file named from the process id and a counter, which read_and_remove reads
 * back and deletes. gradient makes the source pixels most tests compare against.
 */
#include "fixtures.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <unistd.h>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

namespace tessary::testing {

RgbaImage gradient(uint32_t width, uint32_t height, bool opaque) {
  RgbaImage img{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &img.rgba[(size_t{y} * width + x) * 4];
      // Red runs 0..255 across and green 0..255 down; max(1, ...) keeps a one-pixel side from
      // dividing by zero.
      p[0] = uint8_t(x * 255 / std::max(1u, width - 1));
      p[1] = uint8_t(y * 255 / std::max(1u, height - 1));
      // Blue wraps modulo 256, so neighbouring channels differ.
      p[2] = uint8_t((x + y) * 7);
      // Alpha is 255 - (0..199), so it stays between 56 and 255 and is never 0.
      p[3] = opaque ? 255 : uint8_t(255 - (x * 3 + y * 5) % 200);
    }
  return img;
}

namespace {
// giflib's output callback: appends n bytes to the Bytes passed to EGifOpen and reports all of
// them written.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

Bytes write_gif(const RgbaImage& image, bool interlace) {
  // Palette: index 0 is transparent, the rest are the image's colours.
  std::map<uint32_t, int> index;
  // Index 0 is reserved for the transparent entry; transparent pixels keep the 0 the pixel vector
  // starts with.
  std::vector<GifColorType> colours{{0, 0, 0}};
  std::vector<GifPixelType> pixels(size_t{image.width} * image.height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    if (p[3] == 0) continue;
    // Packs RGB into 24 bits so that each distinct colour gets one palette index.
    const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    // The index is the palette size before the push, so the first new colour gets 1.
    auto [it, added] = index.emplace(key, int(colours.size()));
    if (added) colours.push_back({p[0], p[1], p[2]});
    // 255 opaque colours plus index 0 fill 256 entries; one more colour throws.
    if (colours.size() > 256) throw std::runtime_error("too many colours for a GIF fixture");
    pixels[i] = GifPixelType(it->second);
  }
  while (colours.size() < 256) colours.push_back({0, 0, 0});

  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // Selects GIF89a, which the graphics control extension needs.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(image.width), int(image.height), 8, 0, map);
  GraphicsControlBlock gcb{};
  // Marks palette index 0 as transparent for the frame that follows the extension.
  gcb.TransparentColor = 0;
  gcb.DelayTime = 10;
  GifByteType ext[4];
  size_t len = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
  EGifPutImageDesc(gif, 0, 0, int(image.width), int(image.height), interlace, nullptr);
  std::vector<int> order;
  if (interlace) {
    // Interlaced GIF rows are stored in four passes, so this writer orders them itself: 13 rows go
    // 0, 8, 4, 12, 2, 6, 10, then the odd rows.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < int(image.height); y += step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < int(image.height); ++y) order.push_back(y);
  }
  for (int y : order) EGifPutLine(gif, &pixels[size_t(y) * image.width], int(image.width));
  // A second frame that must not show up in the decoded image.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
  EGifPutImageDesc(gif, 0, 0, int(image.width), int(image.height), false, nullptr);
  // Every pixel of the second frame is index 1, the first opaque colour found.
  std::vector<GifPixelType> second(image.width, 1);
  for (uint32_t y = 0; y < image.height; ++y) EGifPutLine(gif, second.data(), int(image.width));
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

Bytes write_webp_lossless(const RgbaImage& image) {
  uint8_t* out = nullptr;
  // Stride is width * 4, tightly packed RGBA; the buffer belongs to libwebp, so it is copied and
  // released with WebPFree.
  size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), int(image.width), int(image.height),
                                       int(image.width * 4), &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

namespace {
// Reads the whole file as binary, then deletes it, so fixtures leave nothing behind in the temp
// folder.
Bytes read_and_remove(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

std::filesystem::path temp_name(const char* ext) {
  // Process id plus a running count gives each fixture its own name, such as
  // tessary-fixture-1234-0.tif.
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("tessary-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ext);
}
}  // namespace

Bytes write_tiff(const RgbaImage& image) {
  const auto path = temp_name(".tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
  // Four 8-bit samples per pixel, the fourth declared as unassociated alpha, so the file stores
  // straight, not premultiplied, alpha.
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  // Four rows a strip: a 20-row image is written as five LZW strips.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
  for (uint32_t y = 0; y < image.height; ++y)
    TIFFWriteScanline(t, const_cast<uint8_t*>(&image.rgba[size_t{y} * image.width * 4]), y, 0);
  TIFFClose(t);
  return read_and_remove(path);
}

Bytes write_png_interlaced_gray16(uint32_t width, uint32_t height) {
  const auto path = temp_name(".png");
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // 16-bit grey with Adam7 interlacing; png_write_image takes full rows and makes the passes
  // itself.
  png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(size_t{width} * 2));
  std::vector<png_bytep> pointers;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Same formula as the decode test; PNG stores 16-bit samples high byte first.
      const uint16_t v = uint16_t((x * 4099u + y * 257u) & 0xffff);
      rows[y][x * 2] = uint8_t(v >> 8), rows[y][x * 2 + 1] = uint8_t(v);
    }
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return read_and_remove(path);
}

Bytes write_gray_png(uint32_t width, uint32_t height) {
  const auto path = temp_name(".png");
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // Level 1 keeps compressing 8192 x 8192 quick; every row is the same x mod 256 ramp.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(width);
  for (uint32_t x = 0; x < width; ++x) row[x] = uint8_t(x);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return read_and_remove(path);
}

namespace {
// Little-endian, as BMP headers are; put32 writes the low half first.
void put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xffff), put16(b, v >> 16); }
}  // namespace

Bytes write_bmp(const RgbaImage& image, BmpKind kind, bool top_down, bool file_header) {
  const bool v5 = kind == BmpKind::v5_bitfields_alpha;
  const bool masks_after = kind == BmpKind::rgb565;  // 40-byte header + 3 masks
  const uint32_t bpp = kind == BmpKind::rgb24 ? 24
                       : kind == BmpKind::rgb565 ? 16
                       : kind == BmpKind::palette8 ? 8
                       : kind == BmpKind::palette1 ? 1 : 32;
  // 40-byte info header, or 124 for V5; rgb565 adds three 4-byte masks after it.
  const uint32_t header = v5 ? 124 : 40;
  const uint32_t palette = kind == BmpKind::palette8 ? 256 : kind == BmpKind::palette1 ? 2 : 0;
  // Rows are padded to whole 32-bit words: 13 pixels at 24 bpp is 312 bits, rounded to 320, so 40
  // bytes.
  const uint32_t stride = (image.width * bpp + 31) / 32 * 4;
  // Offset of the pixels from the start of the DIB; the file header adds 14 bytes before it.
  const uint32_t offset = header + (masks_after ? 12 : 0) + palette * 4;

  Bytes b;
  if (file_header) {
    b.push_back('B'), b.push_back('M');
    // File size, a reserved zero, then where the pixels start in the file.
    put32(b, 14 + offset + stride * image.height);
    put32(b, 0);
    put32(b, 14 + offset);
  }
  put32(b, header);
  put32(b, image.width);
  // A negative height marks rows stored top first.
  put32(b, top_down ? uint32_t(-int32_t(image.height)) : image.height);
  put16(b, 1);
  put16(b, uint16_t(bpp));
  // Compression 3 (bit fields) for V5 and 565, else 0 (plain RGB).
  put32(b, v5 || masks_after ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  put32(b, stride * image.height);
  put32(b, 2835), put32(b, 2835);
  // Colour count: 256, 2 or none; the count of important colours follows as 0.
  put32(b, palette);
  put32(b, 0);
  if (v5) {
    // Red, green, blue and alpha masks; together with the colour-space word they bring the header
    // to 60 bytes, and the rest up to 124 is zero.
    put32(b, 0x00ff0000), put32(b, 0x0000ff00), put32(b, 0x000000ff), put32(b, 0xff000000);
    put32(b, 0x57696e20);  // 'Win '
    b.resize(b.size() + 124 - 60, 0);
  }
  if (masks_after) put32(b, 0xf800), put32(b, 0x07e0), put32(b, 0x001f);
  for (uint32_t i = 0; i < palette; ++i) {  // grey ramp
    // Grey palette: entries 0 and 255 for 1 bit, 0..255 for 8 bits, so a pixel's index is its
    // grey.
    const uint8_t v = palette == 2 ? uint8_t(i * 255) : uint8_t(i);
    b.push_back(v), b.push_back(v), b.push_back(v), b.push_back(0);
  }
  for (uint32_t row = 0; row < image.height; ++row) {
    // Without top_down the last image row is written first.
    const uint32_t y = top_down ? row : image.height - 1 - row;
    const size_t start = b.size();
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
      switch (kind) {
        case BmpKind::rgb24: b.push_back(p[2]), b.push_back(p[1]), b.push_back(p[0]); break;
        case BmpKind::rgb32_no_alpha: b.push_back(p[2]), b.push_back(p[1]), b.push_back(p[0]), b.push_back(0); break;
        case BmpKind::rgb32_alpha:
        case BmpKind::v5_bitfields_alpha: b.push_back(p[2]), b.push_back(p[1]), b.push_back(p[0]), b.push_back(p[3]); break;
        // Keeps the top 5, 6 and 5 bits of red, green and blue.
        case BmpKind::rgb565: put16(b, uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3)); break;
        case BmpKind::palette8: b.push_back(p[0]); break;
        case BmpKind::palette1:
          if (x % 8 == 0) b.push_back(0);
          // Most significant bit first: pixel x % 8 == 0 is bit 0x80.
          if (p[0] >= 128) b.back() |= uint8_t(0x80 >> (x % 8));
          break;
      }
    }
    // Pads the row with zeros up to the stride.
    b.resize(start + stride, 0);
  }
  return b;
}

}  // namespace tessary::testing
