/*
 * Picks the image format from the data's leading signature bytes and hands the data to that
 * format's decoder. Each decoder gets a size limit built from the caller's budget, capped by the
 * global pixel maximum. Unrecognised data is an error, and image_format_name gives a display name
 * for each format.
 */
#include "imaging/decode.h"

#include <algorithm>
#include <cstring>

#include "imaging/decoders.h"

namespace tessary {
namespace {

bool starts_with(std::span<const uint8_t> data, std::string_view magic, size_t at = 0) {
  // The length is checked first, so short data never matches and memcmp never reads past its end.
  return data.size() >= at + magic.size() && std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

ImageFormat detect_image_format(std::span<const uint8_t> data) {
  using namespace std::string_view_literals;
  // The sv literals keep embedded NUL bytes, which a plain C string would end at, as in the TIFF
  // signatures.
  if (starts_with(data, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::png;
  if (starts_with(data, "\xff\xd8\xff"sv)) return ImageFormat::jpeg;
  if (starts_with(data, "GIF87a"sv) || starts_with(data, "GIF89a"sv)) return ImageFormat::gif;
  // A RIFF container with WEBP at offset 8; the size field in bytes 4 to 7 is not checked.
  if (starts_with(data, "RIFF"sv) && starts_with(data, "WEBP"sv, 8)) return ImageFormat::webp;
  if (starts_with(data, "BM"sv)) return ImageFormat::bmp;
  // Both byte orders, in the classic and the BigTIFF form.
  if (starts_with(data, "II*\0"sv) || starts_with(data, "MM\0*"sv) || starts_with(data, "II+\0"sv) ||
      starts_with(data, "MM\0+"sv))
    return ImageFormat::tiff;
  return ImageFormat::unknown;
}

std::string_view image_format_name(ImageFormat format) {
  // With no default, an enum value left out of the switch can be flagged by the compiler, and
  // unknown or out-of-range values fall through to "unknown".
  switch (format) {
    case ImageFormat::png: return "PNG";
    case ImageFormat::jpeg: return "JPEG";
    case ImageFormat::gif: return "GIF";
    case ImageFormat::webp: return "WebP";
    case ImageFormat::bmp: return "BMP";
    case ImageFormat::tiff: return "TIFF";
    case ImageFormat::unknown: break;
  }
  return "unknown";
}

Result<RgbaImage> decode_image(std::span<const uint8_t> data, const DecodeBudget& budget) {
  using namespace imaging_detail;
  // Taking the minimum means a budget can only lower the pixel cap, never raise it above
  // kMaxImagePixels.
  const SizeLimit limit{std::min(budget.max_pixels, kMaxImagePixels), budget.max_side};
  switch (detect_image_format(data)) {
    case ImageFormat::png: return decode_png(data, limit);
    case ImageFormat::jpeg:
      // JPEG alone gets a full budget, so reduce_jpeg reaches its decoder along with the capped
      // limits.
      return decode_jpeg(data, DecodeBudget{limit.max_pixels, budget.reduce_jpeg, limit.max_side});
    case ImageFormat::gif: return decode_gif(data, limit);
    case ImageFormat::webp: return decode_webp(data, limit);
    case ImageFormat::bmp: return decode_bmp(data, limit);
    case ImageFormat::tiff: return decode_tiff(data, limit);
    case ImageFormat::unknown: break;
  }
  return error("image format not recognised");
}

}  // namespace tessary
