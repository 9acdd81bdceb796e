#pragma once
// The image codecs the clipboard image reader and writer need, handed in by
// whoever wires the program (the imaging library in production).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/result.h"
#include "imaging/rgba_image.h"

namespace tessary {

struct ImageCodec {
  // Any supported format, detected from the bytes, to 8-bit RGBA.
  std::function<Result<RgbaImage>(std::span<const std::uint8_t>)> decode;
  std::function<Result<std::vector<std::uint8_t>>(const RgbaImage&)> encode_png;
  // A device-independent bitmap as the clipboard holds it (no file header).
  std::function<Result<RgbaImage>(std::span<const std::uint8_t>)> decode_dib;
};

}  // namespace tessary
