#pragma once
// A device-independent bitmap (what the clipboard's bitmap formats hold) and
// a BMP file (image/bmp, or what a BMP decoder reads) differ only by the
// 14-byte file header in front.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace tessary {

// Where the pixels start in a DIB: after the header, any masks that follow a
// plain info header, and the colour table.
Result<std::uint64_t> dib_pixel_offset(std::span<const std::uint8_t> dib);

// The file header for a DIB; an error when its header is unreadable.
Result<std::array<std::uint8_t, 14>> bmp_file_header(std::span<const std::uint8_t> dib);

// Adds the file header; an error when the bitmap header is unreadable.
Result<std::vector<std::uint8_t>> bmp_file_from_dib(std::span<const std::uint8_t> dib);
// Drops the file header and any gap before the pixels; absent when it is not a BMP file.
std::optional<std::vector<std::uint8_t>> dib_from_bmp_file(std::span<const std::uint8_t> bmp);

}  // namespace tessary
