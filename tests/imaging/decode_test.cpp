/*
 * Checks decode_image and decode_dib against files made by independent writers from fixtures.h. A
 * lossless format must give back its source bytes exactly, JPEG only close, and each BMP variant
 * must match a pixel-by-pixel expectation built from the source. Small helpers index pixels, take
 * the worst channel difference and decode while expecting success, so each test reads as one
 * format and its rule. The last test checks that detect_image_format finds the format from the
 * bytes alone.
 */
#include "imaging/decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fixtures.h"
#include "imaging/png_encode.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::BmpKind;

// Rows are width pixels of four bytes, so (2, 1) in a 19-wide image starts at byte (19 + 2) * 4 =
// 84; the caller keeps x and y inside the image.
const uint8_t* px(const RgbaImage& img, uint32_t x, uint32_t y) { return &img.rgba[(size_t{y} * img.width + x) * 4]; }

// Largest per-channel difference.
int max_diff(const RgbaImage& a, const RgbaImage& b) {
  int worst = 0;
  // Walks the length of a, so b must be at least as long; 0 means every byte matches.
  for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return worst;
}

// A failed decode is recorded as a test failure without stopping, and an empty image comes back,
// so the caller's size checks then fail after the decode error has been reported.
RgbaImage decoded(const Bytes& bytes) {
  Result<RgbaImage> r = decode_image(bytes);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : RgbaImage{};
}

TEST(DecodeImage, PngRoundTripIsExact) {
  const RgbaImage src = testing::gradient(37, 23);
  Result<std::vector<uint8_t>> png = encode_png(src);
  ASSERT_TRUE(png) << png.error();
  const RgbaImage out = decoded(*png);
  EXPECT_EQ(out.width, 37u);
  EXPECT_EQ(out.height, 23u);
  EXPECT_EQ(out.rgba, src.rgba);
}

TEST(DecodeImage, InterlacedSixteenBitGreyPng) {
  const RgbaImage out = decoded(testing::write_png_interlaced_gray16(19, 11));
  ASSERT_EQ(out.width, 19u);
  ASSERT_EQ(out.height, 11u);
  for (uint32_t y = 0; y < 11; ++y)
    for (uint32_t x = 0; x < 19; ++x) {
      // The writer stores v = (x * 4099 + y * 257) & 0xffff; the decoded 8-bit grey is its high
      // byte, within 1 for rounding. For (1, 0), v = 4099 and the high byte is 16.
      const int high = int(((x * 4099u + y * 257u) & 0xffff) >> 8);
      const uint8_t* p = px(out, x, y);
      EXPECT_NEAR(p[0], high, 1) << x << "," << y;
      // Grey comes out as equal R, G and B with opaque alpha.
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[0], p[2]);
      EXPECT_EQ(p[3], 255);
    }
}

TEST(DecodeImage, JpegIsCloseAndOpaque) {
  const RgbaImage src = testing::gradient(64, 48, /*opaque=*/true);
  const RgbaImage out = decoded(testing::write_jpeg(src));
  ASSERT_EQ(out.width, 64u);
  ASSERT_EQ(out.height, 48u);
  long total = 0;
  for (size_t i = 0; i < src.rgba.size(); ++i) total += std::abs(int(src.rgba[i]) - int(out.rgba[i]));
  // Mean absolute error per byte, alpha bytes included; those are 255 on both sides, so they only
  // dilute the mean.
  EXPECT_LT(double(total) / double(src.rgba.size()), 3.0);
  // JPEG carries no alpha, so every decoded alpha byte must be 255.
  for (size_t i = 3; i < out.rgba.size(); i += 4) ASSERT_EQ(out.rgba[i], 255);
}

// A few colours, a transparent corner: fits a GIF palette exactly.
RgbaImage few_colours() {
  // The vector starts zeroed, so the skipped corner pixels stay all-zero and transparent.
  RgbaImage img{21, 13, std::vector<uint8_t>(21 * 13 * 4)};
  const uint8_t colours[5][3] = {{255, 0, 0}, {0, 200, 0}, {10, 20, 250}, {128, 128, 128}, {255, 255, 255}};
  for (uint32_t y = 0; y < 13; ++y)
    for (uint32_t x = 0; x < 21; ++x) {
      uint8_t* p = &img.rgba[(size_t{y} * 21 + x) * 4];
      if (x < 4 && y < 3) continue;  // transparent: all zero
      // Colour (x / 3 + y) % 5, e.g. (7, 2) gives (2 + 2) % 5 = 4, white; five colours plus the
      // transparent index fit a GIF palette without loss.
      const uint8_t* c = colours[(x / 3 + y) % 5];
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  return img;
}

TEST(DecodeImage, GifFirstFrameOnlyWithTransparency) {
  for (bool interlace : {false, true}) {
    const RgbaImage src = few_colours();
    // write_gif adds a second frame of one colour, so exact equality shows that only the first
    // frame is decoded and that interlaced row order is undone.
    const RgbaImage out = decoded(testing::write_gif(src, interlace));
    ASSERT_EQ(out.width, src.width);
    ASSERT_EQ(out.height, src.height);
    EXPECT_EQ(out.rgba, src.rgba) << "interlace=" << interlace;
  }
}

TEST(DecodeImage, WebpLosslessRoundTrip) {
  const RgbaImage src = testing::gradient(33, 17);
  const RgbaImage out = decoded(testing::write_webp_lossless(src));
  ASSERT_EQ(out.width, 33u);
  EXPECT_EQ(out.rgba, src.rgba);
}

TEST(DecodeImage, TiffWithStraightAlpha) {
  const RgbaImage src = testing::gradient(30, 20);
  const RgbaImage out = decoded(testing::write_tiff(src));
  ASSERT_EQ(out.width, 30u);
  ASSERT_EQ(out.height, 20u);
  for (size_t i = 0; i < src.rgba.size(); i += 4) {
    // gradient keeps alpha between 56 and 255, so the division below never sees zero; at a = 56
    // the allowed error is 255 / 56 + 1 = 5.
    const int a = src.rgba[i + 3];
    ASSERT_EQ(out.rgba[i + 3], a);
    // Premultiplying and back loses up to 255/a per channel.
    for (size_t c = 0; c < 3; ++c) ASSERT_LE(std::abs(int(out.rgba[i + c]) - int(src.rgba[i + c])), 255 / a + 1) << i;
  }
}

// One BMP variant: how it is written, and how each source pixel should look once decoded.
struct BmpCase {
  const char* name;
  BmpKind kind;
  bool top_down;
  bool file_header;
  // Fills the expected pixel from the source pixel, modelling what that variant cannot store.
  std::function<void(const uint8_t* src, uint8_t* expected)> expect;
};

// For variants without alpha: colour kept, alpha forced to 255.
void same_rgb_opaque(const uint8_t* s, uint8_t* e) { e[0] = s[0], e[1] = s[1], e[2] = s[2], e[3] = 255; }

TEST(DecodeImage, BitmapVariants) {
  // At 13 pixels wide, 24-bit rows are 39 bytes padded to 40 and 1-bit rows 2 bytes padded to 4,
  // so row padding is exercised.
  const RgbaImage src = testing::gradient(13, 7);
  const BmpCase cases[] = {
      {"24-bit bottom-up file", BmpKind::rgb24, false, true, same_rgb_opaque},
      {"24-bit top-down dib", BmpKind::rgb24, true, false, same_rgb_opaque},
      {"32-bit zero fourth byte means opaque", BmpKind::rgb32_no_alpha, false, false, same_rgb_opaque},
      {"32-bit with alpha", BmpKind::rgb32_alpha, true, true,
       [](const uint8_t* s, uint8_t* e) { std::copy(s, s + 4, e); }},
      {"V5 bit fields with alpha", BmpKind::v5_bitfields_alpha, false, false,
       [](const uint8_t* s, uint8_t* e) { std::copy(s, s + 4, e); }},
      {"V5 bit fields in a file", BmpKind::v5_bitfields_alpha, true, true,
       [](const uint8_t* s, uint8_t* e) { std::copy(s, s + 4, e); }},
      {"16-bit 565 masks", BmpKind::rgb565, false, false,
       [](const uint8_t* s, uint8_t* e) {
         // Maps an n-bit value onto 0..255 rounding to nearest: the 5-bit 31 gives (7905 + 15) /
         // 31 = 255, and 16 gives (4080 + 15) / 31 = 132.
         auto scale = [](unsigned v, unsigned bits) { return uint8_t((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1)); };
         e[0] = scale(s[0] >> 3, 5), e[1] = scale(s[1] >> 2, 6), e[2] = scale(s[2] >> 3, 5), e[3] = 255;
       }},
      {"8-bit grey palette", BmpKind::palette8, false, true,
       [](const uint8_t* s, uint8_t* e) { e[0] = e[1] = e[2] = s[0], e[3] = 255; }},
      {"1-bit palette", BmpKind::palette1, true, false,
       [](const uint8_t* s, uint8_t* e) { e[0] = e[1] = e[2] = s[0] >= 128 ? 255 : 0, e[3] = 255; }},
  };
  for (const BmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = testing::write_bmp(src, c.kind, c.top_down, c.file_header);
    // With a file header the bytes start with 'BM' and go through decode_image; without, they are
    // a bare DIB for decode_dib.
    Result<RgbaImage> out = c.file_header ? decode_image(bytes) : decode_dib(bytes);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->width, src.width);
    ASSERT_EQ(out->height, src.height);
    RgbaImage expected = src;
    for (size_t i = 0; i < src.rgba.size(); i += 4) c.expect(&src.rgba[i], &expected.rgba[i]);
    EXPECT_EQ(max_diff(*out, expected), 0);
  }
}

TEST(DecodeImage, ClipboardBitmapWithAColourTableBeforeItsPixels) {
  // 24-bit pixels may follow an optional colour table (biClrUsed entries).
  const RgbaImage src = testing::gradient(6, 5, /*opaque=*/true);
  // A bare 24-bit DIB: byte 32 is the low byte of the colour-count field of the 40-byte header,
  // and two four-byte entries go in right after the header. The pixels must come out unchanged, so
  // the decoder has to skip the table.
  Bytes dib = testing::write_bmp(src, BmpKind::rgb24, false, false);
  dib[32] = 2;
  dib.insert(dib.begin() + 40, {1, 2, 3, 0, 4, 5, 6, 0});
  Result<RgbaImage> out = decode_dib(dib);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->rgba, src.rgba);
}

TEST(DecodeImage, FormatComesFromTheBytes) {
  const RgbaImage src = testing::gradient(8, 8, true);
  Result<std::vector<uint8_t>> png = encode_png(src);
  ASSERT_TRUE(png);
  const std::pair<Bytes, ImageFormat> cases[] = {
      {*png, ImageFormat::png},
      {testing::write_jpeg(src), ImageFormat::jpeg},
      {testing::write_gif(few_colours(), false), ImageFormat::gif},
      {testing::write_webp_lossless(src), ImageFormat::webp},
      {testing::write_bmp(src, BmpKind::rgb24, false, true), ImageFormat::bmp},
      {testing::write_tiff(src), ImageFormat::tiff},
      {Bytes{'h', 'e', 'l', 'l', 'o'}, ImageFormat::unknown},
  };
  // Plain text must give unknown; the format name labels a failure.
  for (const auto& [bytes, format] : cases) EXPECT_EQ(detect_image_format(bytes), format) << image_format_name(format);
}

}  // namespace
}  // namespace tessary
