#include "imaging/png_encode.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tessary {
namespace {

constexpr size_t kWriteBuffer = 8192;

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

Error spng_error(int code) { return error(std::string("PNG encoding failed: ") + spng_strerror(code)); }

Status check_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return error("PNG encoding failed: image has no pixels");
  if (image.width > INT32_MAX || image.height > INT32_MAX ||
      image.rgba.size() != uint64_t{image.width} * image.height * 4)
    return error("PNG encoding failed: pixel buffer does not match the image size");
  return {};
}

Status configure(spng_ctx* ctx, const RgbaImage& image, const PngOptions& options) {
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int rc = spng_set_ihdr(ctx, &ihdr)) return spng_error(rc);
  if (int rc = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, options.level)) return spng_error(rc);
  if (int rc = spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, options.strategy)) return spng_error(rc);
  if (int rc = spng_set_option(ctx, SPNG_FILTER_CHOICE, options.filters)) return spng_error(rc);
  return {};
}

Status encode(spng_ctx* ctx, const RgbaImage& image) {
  if (int rc = spng_encode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return spng_error(rc);
  return {};
}

struct FileSink {
  std::FILE* file = nullptr;
  int write_errno = 0;
};

int write_to_file(spng_ctx*, void* user, void* data, size_t length) {
  auto* sink = static_cast<FileSink*>(user);
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->write_errno = errno;
    return SPNG_IO_ERROR;
  }
  return 0;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) { return encode_png(image, PngOptions{}); }

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, const PngOptions& options) {
  if (Status ok = check_image(image); !ok) return Error{ok.error()};
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return error("PNG encoding failed: out of memory");
  if (Status ok = configure(ctx.get(), image, options); !ok) return Error{ok.error()};
  if (int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) return spng_error(rc);
  if (Status ok = encode(ctx.get(), image); !ok) return Error{ok.error()};
  size_t length = 0;
  int rc = 0;
  void* png = spng_get_png_buffer(ctx.get(), &length, &rc);
  if (png == nullptr) return spng_error(rc);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + length);
  std::free(png);
  return bytes;
}

Status save_png(const RgbaImage& image, const std::filesystem::path& path) {
  return save_png(image, path, PngOptions{});
}

Status save_png(const RgbaImage& image, const std::filesystem::path& path, const PngOptions& options) {
  if (Status ok = check_image(image); !ok) return ok;
  FileSink sink;
  sink.file = std::fopen(path.c_str(), "wb");
  if (sink.file == nullptr) return error(path.string() + ": " + std::strerror(errno));
  std::setvbuf(sink.file, nullptr, _IOFBF, kWriteBuffer);

  Status result = [&]() -> Status {
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return error("PNG encoding failed: out of memory");
    if (int rc = spng_set_png_stream(ctx.get(), write_to_file, &sink)) return spng_error(rc);
    if (Status ok = configure(ctx.get(), image, options); !ok) return ok;
    Status ok = encode(ctx.get(), image);
    if (!ok && sink.write_errno != 0) return error(path.string() + ": " + std::strerror(sink.write_errno));
    return ok;
  }();
  const bool closed = std::fclose(sink.file) == 0;
  if (result && !closed) return error(path.string() + ": " + std::strerror(errno));
  return result;
}

}  // namespace tessary
