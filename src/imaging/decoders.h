#pragma once
// One decoder per format; decode_image picks one by magic bytes.

#include <cstdint>
#include <span>

#include "base/result.h"
#include "imaging/decode.h"
#include "imaging/rgba_image.h"

namespace tessary::imaging_detail {

// Each refuses an image above the limit from its header alone.
Result<RgbaImage> decode_png(std::span<const uint8_t> data, SizeLimit limit);
Result<RgbaImage> decode_jpeg(std::span<const uint8_t> data, const DecodeBudget& budget);
Result<RgbaImage> decode_gif(std::span<const uint8_t> data, SizeLimit limit);
Result<RgbaImage> decode_webp(std::span<const uint8_t> data, SizeLimit limit);
Result<RgbaImage> decode_bmp(std::span<const uint8_t> data, SizeLimit limit);
Result<RgbaImage> decode_tiff(std::span<const uint8_t> data, SizeLimit limit);

}  // namespace tessary::imaging_detail
