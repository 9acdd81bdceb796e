// Device-independent bitmaps from the clipboard, by both roads the program
// has: the bitmap decoder, and a BMP file header put in front for the file
// decoder.

#include <cstdint>

#include "formats/bmp_file.h"
#include "fuzz_check.h"
#include "imaging/decode.h"
#include "imaging/limits.h"

using namespace tessary;

namespace {

void check_image(const RgbaImage& image) {
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(std::uint64_t{image.width} * image.height <= kMaxImagePixels);
  FUZZ_CHECK(image.rgba.size() == std::uint64_t{image.width} * image.height * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> dib(data, size);
  const Result<RgbaImage> direct = decode_dib(dib);
  if (direct) check_image(*direct);

  const Result<std::vector<std::uint8_t>> file = bmp_file_from_dib(dib);
  if (!file) return 0;
  FUZZ_CHECK(file->size() == dib.size() + 14);
  const Result<RgbaImage> via_file = decode_image(*file);
  if (via_file) check_image(*via_file);
  // The same bitmap gives the same pixels by either road.
  if (direct && via_file) {
    FUZZ_CHECK(direct->width == via_file->width && direct->height == via_file->height);
    FUZZ_CHECK(direct->rgba == via_file->rgba);
  }
  return 0;
}
