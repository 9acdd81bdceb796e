// First page of a TIFF through libtiff's RGBA interface, read from memory.
// Messages are collected instead of printed; allocations inside libtiff are
// capped so that a lying header cannot make it reserve gigabytes.

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary::imaging_detail {
namespace {

// libtiff packs each RGBA raster pixel into a uint32 with red in the low byte, so on little-endian
// machines the bytes fall in R, G, B, A order.
static_assert(std::endian::native == std::endian::little, "TIFF raster words are read as R, G, B, A bytes");

// Serves libtiff both as the I/O handle and as the user data of the message handlers.
struct Source {
  std::span<const uint8_t> data;
  uint64_t pos = 0;
  std::string message;
};

// A negative size, or a position at or past the end, yields 0 bytes.
tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<Source*>(h);
  if (size < 0 || s->pos >= s->data.size()) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(size), s->data.size() - s->pos);
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return static_cast<tmsize_t>(n);
}

// The file is opened read-only, so writes report nothing written.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

// SEEK_SET keeps base 0. The position may land past the end, and read_proc then returns 0.
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Source*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  if (whence == SEEK_END) base = s->data.size();
  s->pos = base + off;
  return s->pos;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<Source*>(h)->data.size(); }

// Hands libtiff the input buffer itself, so it can read strips without copying; returning 1
// reports success.
int map_proc(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<Source*>(h);
  *base = const_cast<uint8_t*>(s->data.data());
  *size = s->data.size();
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// Only the first error text is kept, truncated to 255 characters; later errors leave it unchanged.
int on_error(TIFF*, void* user, const char*, const char* fmt, va_list args) {
  auto* s = static_cast<Source*>(user);
  if (s->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, args);
    s->message = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Frees the options on every return; opts may be null, which decode_tiff checks first.
struct Options {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  ~Options() { TIFFOpenOptionsFree(opts); }
};

struct Closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

Result<RgbaImage> decode_tiff(std::span<const uint8_t> data, SizeLimit limit) {
  Source source;
  source.data = data;
  Options options;
  if (!options.opts) return error("TIFF: out of memory");
  // Caps any single libtiff allocation at kMaxImagePixels × 4 bytes, that is 1 GiB.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.opts, static_cast<tmsize_t>(kMaxImagePixels * 4));
  TIFFOpenOptionsSetErrorHandlerExtR(options.opts, on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.opts, on_warning, &source);
  // Appends libtiff's collected message, if there is one, to the given reason.
  auto fail = [&](const char* what) {
    return error(std::string("TIFF: ") + what + (source.message.empty() ? "" : ": " + source.message));
  };

  std::unique_ptr<TIFF, Closer> tif(TIFFClientOpenExt("memory", "r", &source, read_proc, write_proc, seek_proc,
                                                      close_proc, size_proc, map_proc, unmap_proc, options.opts));
  if (!tif) return fail("cannot open");

  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
    return fail("no image size");
  // The size is checked before the raster is allocated. TIFFRGBAImageOK then rejects layouts the
  // RGBA interface cannot convert, filling why.
  if (Status size = check_image_size(width, height, limit); !size) return error("TIFF: " + size.error());
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), why)) return error(std::string("TIFF: unsupported image: ") + why);

  RgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(size_t{width} * height * 4);
  auto* raster = reinterpret_cast<uint32_t*>(image.rgba.data());
  // ORIENTATION_TOPLEFT puts row 0 at the top; the final 1 makes libtiff stop at the first error.
  if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster, ORIENTATION_TOPLEFT, 1))
    return fail("corrupt image data");
  // The RGBA interface premultiplies alpha; the rest of the program expects
  // straight alpha.
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    // Fully transparent and opaque pixels need no change. Otherwise each channel is divided by
    // alpha with rounding: a = 128 and a stored 64 give (64 × 255 + 64) / 128 = 128, clamped to
    // 255.
    const unsigned a = image.rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (size_t c = 0; c < 3; ++c)
      image.rgba[i + c] = static_cast<uint8_t>(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
  }
  return image;
}

}  // namespace tessary::imaging_detail
