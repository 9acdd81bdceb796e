/*
 * Wires the imaging library's decoder, PNG encoder and DIB decoder into an ImageCodec, in the
 * struct's field order: decode, encode_png, decode_dib.
 */
#include "clipboard/imaging_codec.h"

#include "imaging/decode.h"
#include "imaging/png_encode.h"

namespace tessary {

ImageCodec imaging_codec() {
  return ImageCodec{
      [](std::span<const std::uint8_t> bytes) { return decode_image(bytes); },
      [](const RgbaImage& image) { return encode_png(image); },
      [](std::span<const std::uint8_t> bytes) { return decode_dib(bytes); }};
}

}  // namespace tessary
