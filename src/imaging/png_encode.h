#pragma once
// 8-bit RGBA PNG encoding (libspng), to memory or to a file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

// zlib and filter settings; the defaults favour speed on large screenshots
// (see bench/images for the measurements behind them).
struct PngOptions {
  int level = 1;
  int strategy = 0;  // Z_DEFAULT_STRATEGY
  int filters = 32;  // SPNG_FILTER_CHOICE_UP
};

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, const PngOptions& options);

// Creates or replaces the file and writes the PNG through an 8 KiB buffer.
Status save_png(const RgbaImage& image, const std::filesystem::path& path);
Status save_png(const RgbaImage& image, const std::filesystem::path& path, const PngOptions& options);

}  // namespace tessary
