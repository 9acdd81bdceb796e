// Image files: what the clipboard's "PNG", a screenshot file or a link
// preview image can hold.

#include <cstdint>

#include "fuzz_check.h"
#include "imaging/decode.h"
#include "imaging/limits.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Result<RgbaImage> image = decode_image(bytes);
  if (image) {
    FUZZ_CHECK(detect_image_format(bytes) != ImageFormat::unknown);
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(std::uint64_t{image->width} * image->height <= kMaxImagePixels);
    FUZZ_CHECK(image->rgba.size() == std::uint64_t{image->width} * image->height * 4);
  } else {
    FUZZ_CHECK(!image.error().empty());
  }
  return 0;
}
