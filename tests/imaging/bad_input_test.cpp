// Corrupt, truncated and lying images must give an error, never a crash or
// an allocation the size of what the header claims.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "fixtures.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::BmpKind;

uint32_t crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put_be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void put_chunk(Bytes& b, const char* type, const Bytes& data) {
  put_be32(b, uint32_t(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  put_be32(b, crc32(&b[start], b.size() - start));
}

// A well-formed PNG header (correct CRCs) for any claimed size, then IEND.
Bytes png_claiming(uint32_t width, uint32_t height) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(b, "IHDR", ihdr);
  put_chunk(b, "IEND", {});
  return b;
}

Bytes first_half(Bytes b) {
  b.resize(b.size() / 2);
  return b;
}

Bytes without_last(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

// Stripes of a few colours: a GIF with real image data after its palette.
RgbaImage stripes() {
  RgbaImage img{64, 64, {}};
  for (uint32_t i = 0; i < 64 * 64; ++i) img.rgba.insert(img.rgba.end(), {uint8_t(i % 7 * 30), uint8_t(i % 5 * 50), 9, 255});
  return img;
}

Bytes jpeg_claiming(uint16_t width, uint16_t height) {
  Bytes b = testing::write_jpeg(testing::gradient(16, 16, true));
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2)) {
      b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
      b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
      return b;
    }
  ADD_FAILURE() << "no SOF marker";
  return b;
}

Bytes patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
  return b;
}

TEST(DecodeBadInput, EveryCaseIsAnError) {
  const RgbaImage img = testing::gradient(40, 30, true);
  Result<std::vector<uint8_t>> png = encode_png(img);
  ASSERT_TRUE(png);
  const Bytes bmp = testing::write_bmp(img, BmpKind::rgb24, false, true);
  const Bytes dib = testing::write_bmp(img, BmpKind::v5_bitfields_alpha, false, false);
  // A GIF whose logical screen is 65535 × 65535.
  const Bytes gif = testing::write_gif(RgbaImage{2, 2, Bytes(16, 255)}, false);

  const std::pair<std::string, Bytes> cases[] = {
      {"empty", {}},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}},
      {"PNG magic only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
      {"PNG truncated", first_half(*png)},
      {"PNG corrupt pixel data", patched(*png, png->size() - 40, {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4})},
      {"PNG claims 100000 x 100000", png_claiming(100000, 100000)},
      {"PNG claims just above the ceiling", png_claiming(16385, 16384)},
      {"PNG claims 16000 x 16000 without data", png_claiming(16000, 16000)},
      {"PNG 0 x 10", png_claiming(0, 10)},
      {"JPEG truncated", first_half(testing::write_jpeg(img))},
      {"JPEG claims 65000 x 65000", jpeg_claiming(65000, 65000)},
      {"JPEG claims 0 width", jpeg_claiming(0, 16)},
      {"GIF cut inside the palette", first_half(testing::write_gif(RgbaImage{40, 30, Bytes(40 * 30 * 4, 255)}, false))},
      {"GIF cut inside the first frame", without_last(testing::write_gif(stripes(), false), 400)},
      {"GIF screen 65535 x 65535", patched(gif, 6, {0xff, 0xff, 0xff, 0xff})},
      {"WebP truncated", first_half(testing::write_webp_lossless(img))},
      {"TIFF truncated", first_half(testing::write_tiff(img))},
      {"BMP header claims 1000 rows", patched(bmp, 22, {0xe8, 0x03, 0, 0})},
      {"BMP width 0", patched(bmp, 18, {0, 0, 0, 0})},
      {"BMP negative width", patched(bmp, 18, {0xff, 0xff, 0xff, 0xff})},
      {"BMP pixel offset beyond the file", patched(bmp, 10, {0xff, 0xff, 0xff, 0x7f})},
      {"BMP pixel offset inside the header", patched(bmp, 10, {20, 0, 0, 0})},
      {"BMP 60000 x 60000", patched(patched(bmp, 18, {0x60, 0xea, 0, 0}), 22, {0x60, 0xea, 0, 0})},
      {"BMP 64 bits per pixel", patched(bmp, 28, {64, 0})},
      {"BMP run-length compressed", patched(bmp, 30, {1, 0, 0, 0})},
      {"BMP header size larger than the file", patched(bmp, 14, {0, 0, 1, 0})},
  };
  for (const auto& [name, bytes] : cases) {
    Result<RgbaImage> r = decode_image(bytes);
    EXPECT_FALSE(r.ok()) << name;
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << name;
    }
  }
}

TEST(DecodeBadInput, ClipboardBitmapThatLies) {
  const RgbaImage img = testing::gradient(20, 10);
  const Bytes dib = testing::write_bmp(img, BmpKind::v5_bitfields_alpha, true, false);
  const std::pair<std::string, Bytes> cases[] = {
      {"shorter than its header", Bytes(dib.begin(), dib.begin() + 60)},
      {"pixels cut short", Bytes(dib.begin(), dib.end() - 100)},
      {"claims 2000 rows", patched(dib, 8, {0x30, 0xf8, 0xff, 0xff})},  // -2000: top-down
      {"unknown header size", patched(dib, 0, {50, 0, 0, 0})},
      {"height of INT32_MIN", patched(dib, 8, {0, 0, 0, 0x80})},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(decode_dib(bytes).ok()) << name;
  EXPECT_TRUE(decode_dib(dib).ok());
}

// Peak resident memory of this process so far, in MiB.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A GIF whose screen and only frame are 16000 × 16000 (under the ceiling)
// but whose pixel data stops after a few bytes.
Bytes gif_claiming_a_huge_frame() {
  Bytes b{'G', 'I', 'F', '8', '9', 'a', 0x80, 0x3e, 0x80, 0x3e, 0x80, 0, 0};
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});                       // two colours
  b.insert(b.end(), {0x2c, 0, 0, 0, 0, 0x80, 0x3e, 0x80, 0x3e, 0});   // the frame
  b.insert(b.end(), {2, 3, 0x84, 0x11, 0x50, 0, 0x3b});               // a few codes, then the end
  return b;
}

// An interlaced PNG of 4 × 67,108,864 pixels (just at the ceiling) whose
// pixel data stops after a few rows.
Bytes interlaced_png_claiming_a_huge_size() {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put_be32(ihdr, 4);
  put_be32(ihdr, 1u << 26);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1});
  put_chunk(b, "IHDR", ihdr);
  put_chunk(b, "IDAT", {0x78, 0x9c, 0x63, 0x60, 0x00, 0x00});  // a few zero bytes, then nothing
  put_chunk(b, "IEND", {});
  return b;
}

TEST(DecodeBadInput, TruncatedImagesClaimingHugeSizesCostLittleMemory) {
  // Each claims about 1 GiB of pixels, under the ceiling.
  const std::pair<std::string, Bytes> cases[] = {
      {"GIF frame of 16000 x 16000", gif_claiming_a_huge_frame()},
      {"interlaced PNG of 4 x 2^26", interlaced_png_claiming_a_huge_size()},
  };
  for (const auto& [name, bytes] : cases) {
    const long before = peak_rss_mib();
    EXPECT_FALSE(decode_image(bytes).ok()) << name;
    EXPECT_LT(peak_rss_mib() - before, 200) << name;
  }
}

}  // namespace
}  // namespace tessary
