// PNG through libspng. Non-interlaced images are decoded row by row into a
// buffer that is only reserved up front, so a truncated file that claims a
// large size never touches more memory than its rows actually fill.

#include <spng.h>

#include <memory>
#include <string>

#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary::imaging_detail {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error spng_error(const char* what, int code) { return error(std::string("PNG: ") + what + ": " + spng_strerror(code)); }

}  // namespace

Result<RgbaImage> decode_png(std::span<const uint8_t> data, SizeLimit limit) {
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return error("PNG: out of memory");
  // Ancillary chunks (text, ICC profiles) never need more than this.
  spng_set_chunk_limits(ctx.get(), 16u << 20, 64u << 20);
  if (int rc = spng_set_png_buffer(ctx.get(), data.data(), data.size())) return spng_error("bad buffer", rc);

  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return spng_error("bad header", rc);
  if (Status size = check_image_size(ihdr.width, ihdr.height, limit); !size) return error("PNG: " + size.error());

  size_t total = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &total)) return spng_error("bad header", rc);

  RgbaImage image;
  image.width = ihdr.width;
  image.height = ihdr.height;

  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
    // Rows come pass by pass, each at its place in the final image. The
    // buffer grows to the lowest row reached so far, so a truncated file
    // that claims a huge size costs what it holds; reserved up front, it
    // grows without moving (a reallocation would hold the image twice).
    image.rgba.reserve(total);
    if (int rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
      return spng_error("corrupt image", rc);
    const size_t stride = size_t{ihdr.width} * 4;
    int rc = 0;
    do {
      spng_row_info row{};
      if ((rc = spng_get_row_info(ctx.get(), &row)) != 0) break;
      const size_t offset = size_t{row.row_num} * stride;
      if (image.rgba.size() < offset + stride) image.rgba.resize(offset + stride);
      rc = spng_decode_row(ctx.get(), image.rgba.data() + offset, stride);
    } while (rc == 0);
    if (rc != SPNG_EOI) return spng_error("corrupt image", rc);
    image.rgba.resize(total);
    return image;
  }

  if (int rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
    return spng_error("corrupt image", rc);
  const size_t stride = size_t{ihdr.width} * 4;
  image.rgba.reserve(total);
  for (uint32_t y = 0; y < ihdr.height; ++y) {
    const size_t offset = image.rgba.size();
    image.rgba.resize(offset + stride);
    int rc = spng_decode_row(ctx.get(), image.rgba.data() + offset, stride);
    if (rc == SPNG_EOI && y + 1 == ihdr.height) break;
    if (rc != 0) return spng_error(rc == SPNG_EOI ? "too few rows" : "corrupt image", rc);
  }
  return image;
}

}  // namespace tessary::imaging_detail
