#pragma once
// Area-average resampling and the fit-within-a-box rule built on it.

#include <cstdint>

#include "imaging/rgba_image.h"

namespace tessary {

struct ImageSize {
  uint32_t width = 0, height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Every output pixel is the average of the input area it covers; partly
// covered input pixels count by the covered fraction. Works in both
// directions. An input without pixels (or with too few bytes) gives zeros.
RgbaImage resample_area(const RgbaImage& image, uint32_t width, uint32_t height);

// The size that `fit_within` produces: scaled in single precision to fit the
// box keeping the aspect ratio, never enlarged, halves rounded away from zero,
// at least one pixel each way.
ImageSize fit_size(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height);

// Scales down to fit the box; always resamples, also at the same size.
RgbaImage fit_within(const RgbaImage& image, uint32_t max_width, uint32_t max_height);

}  // namespace tessary
