// The clipboard image reader and writer with the real codecs.

#include <gtest/gtest.h>

#include "clipboard/clipboard_image.h"
#include "clipboard/imaging_codec.h"
#include "clipboard/write_clipboard.h"
#include "clipboard_test_util.h"
#include "platform/fake/fake_platform.h"

namespace tessary {
namespace {

using testing_util::Bytes;

// Three by two, with transparency: odd widths catch row-stride mistakes.
const RgbaImage kImage{3, 2, {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                              10, 20, 30, 255,  40, 50, 60, 255,  70, 80, 90, 200}};

// Writes v little-endian into four existing bytes; the buffer must already reach at + 4.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class ClipboardImageCodec : public ::testing::Test {
 protected:
  Result<RgbaImage> read() { return read_clipboard_image(cb_, backend_.sleeper, imaging_codec()); }
  platform::FakeBackend backend_;
  platform::FakeClipboard& cb_ = backend_.clipboard;
};

// The writer puts both PNG and a v5 bitmap. Each is then offered alone as another application's
// copy, so both read paths must give back the exact pixels, alpha included.
TEST_F(ClipboardImageCodec, OurImageReadsBackFromEitherFormat) {
  ASSERT_TRUE(write_clipboard_image(cb_, backend_.sleeper, imaging_codec(), kImage));
  const Bytes png = *cb_.contents(std::string("PNG"));
  const Bytes dib = *cb_.contents(platform::kFormatDibV5);

  for (const auto& [name, entries] :
       std::vector<std::pair<std::string, std::vector<platform::FakeClipboard::Entry>>>{
           {"png", {{std::string("PNG"), png}}}, {"bitmap", {{platform::kFormatDibV5, dib}}}}) {
    cb_.copy_from_other_app(entries);
    auto image = read();
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image->width, 3u) << name;
    EXPECT_EQ(image->height, 2u) << name;
    EXPECT_EQ(image->rgba, kImage.rgba) << name;
  }
}

TEST_F(ClipboardImageCodec, BitmapsFromOtherApplications) {
  // A bottom-up 24-bit info-header bitmap (rows padded to four bytes) and a
  // top-down 8-bit one with a two-colour palette.
  Bytes rgb24(40 + 2 * 12, 0);
  // Header fields at offsets 0, 4, 8, 12 and 14: size 40, width 3, height 2, one plane, 24 bits.
  put_u32(rgb24, 0, 40);
  put_u32(rgb24, 4, 3);
  put_u32(rgb24, 8, 2);
  rgb24[12] = 1;
  rgb24[14] = 24;
  const std::uint8_t bottom[] = {30, 20, 10, 60, 50, 40, 90, 80, 70};  // blue, green, red
  const std::uint8_t top[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  // Each row is 3 pixels of 3 bytes, 9 bytes padded to 12, so the bottom row starts at 40 and the
  // top at 52. No alpha is stored, and the expected alpha is 255.
  std::copy(std::begin(bottom), std::end(bottom), rgb24.begin() + 40);
  std::copy(std::begin(top), std::end(top), rgb24.begin() + 52);

  Bytes indexed(40 + 8 + 2 * 4, 0);
  put_u32(indexed, 0, 40);
  put_u32(indexed, 4, 3);
  // A negative height, -2, marks rows stored top-down.
  put_u32(indexed, 8, static_cast<std::uint32_t>(-2));
  indexed[12] = 1;
  indexed[14] = 8;
  // Two colours are used, giving an 8-byte palette at 40 and then rows of three indices padded to
  // four at 48. The row 0, 1, 0 reads red, blue, red.
  put_u32(indexed, 32, 2);
  put_u32(indexed, 40, 0x00FF0000);  // red
  put_u32(indexed, 44, 0x000000FF);  // blue
  const std::uint8_t rows[] = {0, 1, 0, 0, 1, 1, 0, 0};
  std::copy(std::begin(rows), std::end(rows), indexed.begin() + 48);

  struct Case {
    const char* name;
    Bytes dib;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {"24-bit bottom-up", rgb24,
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}},
      {"8-bit top-down", indexed,
       {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    // The reader takes a bitmap only from 124 bytes on.
    Bytes padded = c.dib;
    // Zero bytes are appended after the pixels only to reach that size.
    padded.resize(std::max<std::size_t>(padded.size(), 124), 0);
    cb_.copy_from_other_app({{platform::kFormatDibV5, padded}});
    auto image = read();
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, 3u) << c.name;
    EXPECT_EQ(image->height, 2u) << c.name;
    EXPECT_EQ(image->rgba, c.rgba) << c.name;
  }
}

TEST_F(ClipboardImageCodec, BitmapsWithBadHeadersAreRefused) {
  // 124-byte headers, so the reader passes them on to the decoder.
  Bytes palette_past_end(200, 0);  // 8 bits a pixel: 1,024 bytes of palette
  put_u32(palette_past_end, 0, 124);
  put_u32(palette_past_end, 4, 2);
  put_u32(palette_past_end, 8, 2);
  palette_past_end[12] = 1;
  palette_past_end[14] = 8;
  // The copy keeps the 200-byte buffer but claims a 201-byte header, one byte past its end, at 32
  // bits a pixel.
  Bytes header_past_end = palette_past_end;
  put_u32(header_past_end, 0, 200 + 1);
  header_past_end[14] = 32;
  for (const Bytes& dib : {palette_past_end, header_past_end}) {
    cb_.copy_from_other_app({{platform::kFormatDibV5, dib}});
    EXPECT_FALSE(read());
    // Both are refused, and the clipboard is closed again after the failure.
    EXPECT_FALSE(cb_.is_open());
  }
}

}  // namespace
}  // namespace tessary
