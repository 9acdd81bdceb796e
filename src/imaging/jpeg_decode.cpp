// JPEG through libjpeg(-turbo). Library errors jump back here instead of
// exiting; a file that ends early is an error rather than a grey-filled
// image, and progressive files with absurd scan counts are refused (they
// cost quadratic time).

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/limits.h"

namespace tessary::imaging_detail {
namespace {

constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  // Warnings are tolerated except a premature end of the data.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "too many scans");
    std::longjmp(err->jump, 1);
  }
}

struct Decompress {
  jpeg_decompress_struct info{};
  ~Decompress() { jpeg_destroy_decompress(&info); }
};

// Adobe CMYK JPEGs store the channels inverted.
void cmyk_to_rgba(const uint8_t* in, uint8_t* out, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[0] = static_cast<uint8_t>(c * k / 255);
    out[1] = static_cast<uint8_t>(m * k / 255);
    out[2] = static_cast<uint8_t>(y * k / 255);
    out[3] = 255;
  }
}

}  // namespace

Result<RgbaImage> decode_jpeg(std::span<const uint8_t> data, const DecodeBudget& budget) {
  ErrorManager err;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  Decompress d;
  RgbaImage image;
  std::vector<uint8_t> cmyk_row;
  d.info.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  if (setjmp(err.jump)) return error(std::string("JPEG: ") + err.message);

  jpeg_create_decompress(&d.info);
  d.info.progress = &progress;
  // A progressive file keeps all coefficients of the full image while it
  // decodes, 2 bytes each for up to four full-size channels; beyond this the
  // library refuses the file (it has no backing store).
  d.info.mem->max_memory_to_use = static_cast<long>(budget.max_pixels * 8);
  jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.info, TRUE);
  if (Status size = check_image_size(d.info.image_width, d.info.image_height, SizeLimit{.max_side = budget.max_side});
      !size)
    return error("JPEG: " + size.error());

  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (Status fits =
          check_image_size(d.info.image_width, d.info.image_height, SizeLimit{.max_pixels = budget.max_pixels});
      !fits) {
    if (!budget.reduce_jpeg) return error("JPEG: " + fits.error());
    // The codec scales while it decodes: the output buffer is all that the
    // reduced size costs.
    d.info.scale_num = 1;
    for (d.info.scale_denom = 2;; d.info.scale_denom *= 2) {
      if (d.info.scale_denom > 8) return error("JPEG: " + fits.error());
      jpeg_calc_output_dimensions(&d.info);
      if (uint64_t{d.info.output_width} * d.info.output_height <= budget.max_pixels) break;
    }
  }
  jpeg_start_decompress(&d.info);

  image.width = d.info.output_width;
  image.height = d.info.output_height;
  const size_t stride = size_t{image.width} * 4;
  image.rgba.reserve(stride * image.height);
  if (cmyk) cmyk_row.resize(stride);
  while (d.info.output_scanline < d.info.output_height) {
    const size_t offset = image.rgba.size();
    image.rgba.resize(offset + stride);
    JSAMPROW row = cmyk ? cmyk_row.data() : image.rgba.data() + offset;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return error("JPEG: no scanline decoded");
    if (cmyk) cmyk_to_rgba(cmyk_row.data(), image.rgba.data() + offset, image.width, d.info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&d.info);
  return image;
}

}  // namespace tessary::imaging_detail
