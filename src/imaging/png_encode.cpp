/*
 * Encodes an RgbaImage as 8-bit non-interlaced RGBA PNG through libpng, either into a byte vector
 * or streamed into a ReplacingFile. Each public entry first validates the image, then fills a Sink
 * that picks the destination and runs the shared encode step. That step routes libpng's output
 * through on_write and its errors through on_error's longjmp. save_png wraps write_png and commits
 * the file only once the whole PNG is written; otherwise it returns the file's error.
 */
#include "imaging/png_encode.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace tessary {
namespace {

// Where the encoded bytes go, and what went wrong.
struct Sink {
  // In the shown callers exactly one of memory and file is set; on_write prefers memory whenever
  // it is non-null.
  std::vector<uint8_t>* memory = nullptr;
  ReplacingFile* file = nullptr;
  // Left empty when libpng fails without a message, which failure() then reports as out of memory.
  char message[256] = {};
};

// libpng requires that its error handler never returns: the text is copied, then control jumps
// back to the setjmp in encode.
[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->memory != nullptr) {
    sink->memory->insert(sink->memory->end(), data, data + length);
    return;
  }
  // A failed write becomes a libpng error, which reaches on_error and unwinds encode.
  if (!sink->file->write(data, length)) png_error(png, "write failed");
}

void on_flush(png_structp) {}

// The buffer must match the size exactly: a 3x2 image needs 24 bytes.
Status check_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return error("PNG encoding failed: image has no pixels");
  if (image.width > PNG_USER_WIDTH_MAX || image.height > PNG_USER_HEIGHT_MAX ||
      image.rgba.size() != uint64_t{image.width} * image.height * 4)
    return error("PNG encoding failed: pixel buffer does not match the image size");
  return {};
}

// libpng reports errors by longjmp; nothing with a destructor lives in this
// frame past the setjmp.
bool encode(const RgbaImage& image, const PngOptions& options, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when on_error jumps back; both structs are destroyed on that path as
  // well.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_compression_level(png, options.level);
  png_set_compression_strategy(png, options.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + stride * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Error failure(const Sink& sink) {
  return error(std::string("PNG encoding failed: ") + (sink.message[0] ? sink.message : "out of memory"));
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) { return encode_png(image, PngOptions{}); }

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, const PngOptions& options) {
  if (Status ok = check_image(image); !ok) return Error{ok.error()};
  std::vector<uint8_t> bytes;
  // Only a first guess at the compressed size; the vector still grows if the output is larger.
  bytes.reserve(image.rgba.size() / 4);
  Sink sink;
  sink.memory = &bytes;
  if (!encode(image, options, sink)) return failure(sink);
  return bytes;
}

Status write_png(const RgbaImage& image, ReplacingFile& file, const PngOptions& options) {
  if (Status ok = check_image(image); !ok) {
    file.fail(ok.error());
    return ok;
  }
  Sink sink;
  sink.file = &file;
  if (encode(image, options, sink)) return {};
  // A write error is the file's own; any other is the encoder's.
  if (!file.failed()) file.fail(failure(sink).text);
  return error(file.error_text());
}

Status save_png(const RgbaImage& image, const std::filesystem::path& path) {
  return save_png(image, path, PngOptions{});
}

Status save_png(const RgbaImage& image, const std::filesystem::path& path, const PngOptions& options) {
  if (Status ok = check_image(image); !ok) return ok;
  ReplacingFile file(path);
  // write_png fails the file on any error, so commit is reached only after a complete write.
  if (!file.failed() && write_png(image, file, options)) file.commit();
  if (file.failed()) return error(file.error_text());
  return {};
}

}  // namespace tessary
