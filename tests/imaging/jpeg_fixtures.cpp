/*
 * Writes JPEGs in memory through one helper that takes a layout and a callback giving each row, so
 * the grey writers can pass the same row for every line and make files naming huge sizes without
 * holding their pixels. write_jpeg feeds four-byte RGBA rows; the grey writers feed one component.
 */
#include "jpeg_fixtures.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <functional>

namespace tessary::testing {
namespace {

struct Layout {
  uint32_t width, height;
  int components;
  J_COLOR_SPACE space;
  int quality;  // 0: libjpeg's default
  bool progressive;
};

// `row(y)` gives the samples of line y.
Bytes compress(const Layout& l, const std::function<const uint8_t*(uint32_t)>& row) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // With libjpeg's standard error manager an error ends the process instead of returning.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output with malloc and grows it as it writes, hence std::free below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = l.width;
  c.image_height = l.height;
  c.input_components = l.components;
  c.in_color_space = l.space;
  // Defaults depend on in_color_space, so it has to be set first.
  jpeg_set_defaults(&c);
  if (l.quality > 0) jpeg_set_quality(&c, l.quality, TRUE);
  if (l.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW line = const_cast<uint8_t*>(row(c.next_scanline));
    jpeg_write_scanlines(&c, &line, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace

Bytes write_jpeg(const RgbaImage& image, int quality) {
  // libjpeg-turbo's RGBA input reads four bytes a pixel and drops the fourth.
  return compress({image.width, image.height, 4, JCS_EXT_RGBA, quality, false},
                  [&](uint32_t y) { return &image.rgba[size_t{y} * image.width * 4]; });
}

Bytes write_gray_jpeg(uint32_t width, uint32_t height, bool progressive) {
  std::vector<uint8_t> line(width);
  // Black at x = 0 to 255 at the right; for width 1024, x = 767 gives 767 * 255 / 1023 = 191.
  for (uint32_t x = 0; x < width; ++x) line[x] = uint8_t(uint64_t{x} * 255 / std::max(1u, width - 1));
  return compress({width, height, 1, JCS_GRAYSCALE, 0, progressive}, [&](uint32_t) { return line.data(); });
}

Bytes write_flat_jpeg(uint32_t width, uint32_t height, uint8_t grey) {
  const std::vector<uint8_t> line(width, grey);
  return compress({width, height, 1, JCS_GRAYSCALE, 0, false}, [&](uint32_t) { return line.data(); });
}

}  // namespace tessary::testing
