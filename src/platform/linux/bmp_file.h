#pragma once
// A device-independent bitmap (what the Windows DIB formats hold) and the
// BMP file (image/bmp) differ only by the 14-byte file header in front.

#include <array>
#include <optional>
#include <span>

#include "platform/linux/text_codec.h"

namespace tessary::x11 {

// The 14-byte file header for a DIB; absent when its header is unreadable.
std::optional<std::array<std::uint8_t, 14>> bmp_file_header(std::span<const std::uint8_t> dib);

// Adds the file header; absent when the bitmap header is unreadable.
std::optional<Bytes> bmp_file_from_dib(std::span<const std::uint8_t> dib);
// Drops the file header; absent when it is not a BMP file.
std::optional<Bytes> dib_from_bmp_file(std::span<const std::uint8_t> bmp);

}  // namespace tessary::x11
