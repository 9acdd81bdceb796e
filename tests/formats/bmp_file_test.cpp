#include "formats/bmp_file.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A 2x1 32-bit DIB with the given header size, compression and trailing pixels.
Bytes dib(std::uint32_t header, std::uint32_t compression, std::uint16_t bits = 32, std::size_t extra = 0) {
  Bytes b(header, 0);
  b[0] = static_cast<std::uint8_t>(header);
  b[4] = 2;
  b[8] = 1;
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  b[16] = static_cast<std::uint8_t>(compression);
  b.resize(header + extra, 0xAB);
  return b;
}

std::uint32_t offset_field(const Bytes& bmp) {
  return bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (bmp[13] << 24);
}

TEST(BmpFile, PixelOffsetCountsMasksAndPalette) {
  struct Case {
    Bytes dib;
    std::uint32_t offset;
  } cases[] = {
      {dib(124, 3, 32, 8), 14 + 124},          // v5 with masks inside the header
      {dib(40, 0, 32, 8), 14 + 40},            // plain
      {dib(40, 3, 32, 12 + 8), 14 + 40 + 12},  // plain with masks after it
      {dib(40, 0, 8, 1024 + 4), 14 + 40 + 1024},  // 256-colour palette
  };
  for (const auto& c : cases) {
    auto bmp = bmp_file_from_dib(c.dib);
    ASSERT_TRUE(bmp);
    EXPECT_EQ((*bmp)[0], 'B');
    EXPECT_EQ(offset_field(*bmp), c.offset);
    EXPECT_EQ(bmp->size(), 14 + c.dib.size());
    auto back = dib_from_bmp_file(*bmp);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.dib);
  }
}

TEST(BmpFile, GapBeforePixelsIsClosed) {
  Bytes d = dib(40, 0, 32, 8);
  auto bmp = *bmp_file_from_dib(d);
  // Move the pixels 6 bytes further, as some writers do for alignment.
  bmp.insert(bmp.begin() + 54, 6, 0xEE);
  bmp[10] = 54 + 6;
  auto back = dib_from_bmp_file(bmp);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
}

TEST(BmpFile, RejectsWhatIsNotABitmap) {
  EXPECT_FALSE(bmp_file_from_dib(Bytes(30, 0)));
  EXPECT_FALSE(dib_from_bmp_file(bytes("GIF89a but long enough to pass the length check..........")));
}


}  // namespace
}  // namespace tessary
