#pragma once
// 8-bit RGBA PNG encoding (libpng), to memory or to a file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/replacing_file.h"
#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

// zlib level and strategy, and the PNG row filters to choose from (a mask of
// PNG_FILTER_* values). The defaults are chosen for speed on 4K screenshots:
// zlib level 1 with the Up filter alone writes one in about a quarter of the
// time of the codec's own defaults, for files about a quarter larger
// (bench/images has the figures).
struct PngOptions {
  int level = 1;
  int strategy = 0;  // Z_DEFAULT_STRATEGY
  int filters = 0x20;  // PNG_FILTER_UP
};

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, const PngOptions& options);

// Streams the PNG into the file; on failure the file is failed too, so that
// it is never committed.
Status write_png(const RgbaImage& image, ReplacingFile& file, const PngOptions& options = {});

// Creates or replaces the file, whole or not at all (see ReplacingFile): the
// PNG is written through an 8 KiB buffer.
Status save_png(const RgbaImage& image, const std::filesystem::path& path);
Status save_png(const RgbaImage& image, const std::filesystem::path& path, const PngOptions& options);

}  // namespace tessary
