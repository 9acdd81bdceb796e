/*
 * Checks fit_size against a table of sizes and boxes, resample_area against averages worked by
 * hand, and fit_within, which joins the two, on a zero-width and a flat image.
 */
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <array>

namespace tessary {
namespace {

TEST(FitSize, Examples) {
  struct Case {
    uint32_t w, h, max_w, max_h, out_w, out_h;
  };
  // Scale is the smaller ratio, rounded to nearest: 1920x1080 in 240x128 takes 128 / 1080 and 1920
  // * 128 / 1080 = 227.6 gives 228; 3840 * 420 / 2160 = 746.7 gives 747.
  const Case cases[] = {
      {1920, 1080, 240, 128, 228, 128},
      {1366, 768, 240, 128, 228, 128},
      {241, 129, 240, 128, 239, 128},
      {1000, 1, 240, 128, 240, 1},
      {1, 1000, 240, 128, 1, 128},
      {100, 50, 240, 128, 100, 50},
      {3840, 2160, 800, 420, 747, 420},
      {3840, 2160, 240, 128, 228, 128},
      {100000, 1, 240, 128, 240, 1},   // narrow: the short side keeps a pixel
      {1, 100000, 64, 64, 1, 64},
      {512, 512, 64, 64, 64, 64},
      {32, 32, 64, 64, 32, 32},        // never enlarged
      {0, 50, 240, 128, 1, 50},        // no pixels: at least one each way
      {0, 0, 240, 128, 1, 1},
      {0, 0, 0, 0, 1, 1},              // 0 / 0 on both sides
      {0, 300, 0, 128, 1, 128},        // one quotient is not a number
      {500, 400, 0, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_size(c.w, c.h, c.max_w, c.max_h), (ImageSize{c.out_w, c.out_h}))
        << c.w << "x" << c.h << " in " << c.max_w << "x" << c.max_h;
}

RgbaImage row_of(std::initializer_list<uint8_t> reds) {
  RgbaImage img{uint32_t(reds.size()), 1, {}};
  for (uint8_t r : reds) img.rgba.insert(img.rgba.end(), {r, 0, 0, 255});
  return img;
}

std::vector<uint8_t> reds(const RgbaImage& img) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < img.rgba.size(); i += 4) out.push_back(img.rgba[i]);
  return out;
}

TEST(ResampleArea, AveragesTheCoveredArea) {
  // Two outputs over three inputs: each covers one and a half.
  EXPECT_EQ(reds(resample_area(row_of({0, 90, 180}), 2, 1)), (std::vector<uint8_t>{30, 150}));
  EXPECT_EQ(reds(resample_area(row_of({10, 20, 30, 40}), 2, 1)), (std::vector<uint8_t>{15, 35}));
  // Mean 127.5 rounds up to 128.
  EXPECT_EQ(reds(resample_area(row_of({0, 255, 0, 255, 0, 255}), 1, 1)), (std::vector<uint8_t>{128}));
  // Same size: every pixel stays.
  EXPECT_EQ(reds(resample_area(row_of({1, 2, 3, 250}), 4, 1)), (std::vector<uint8_t>{1, 2, 3, 250}));
}

TEST(ResampleArea, BothDirectionsAndAllChannels) {
  // 4×4 of two colours in 2×2 blocks → 2×2 of those colours; 1×1 of the mean.
  RgbaImage img{4, 4, {}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const bool a = (x / 2 + y / 2) % 2 == 0;
      img.rgba.insert(img.rgba.end(), {uint8_t(a ? 200 : 0), uint8_t(a ? 0 : 100), 50, uint8_t(a ? 255 : 55)});
    }
  const RgbaImage half = resample_area(img, 2, 2);
  EXPECT_EQ(half.rgba, (std::vector<uint8_t>{200, 0, 50, 255, 0, 100, 50, 55, 0, 100, 50, 55, 200, 0, 50, 255}));
  const RgbaImage one = resample_area(img, 1, 1);
  // Each channel is averaged on its own, alpha too: (255 + 55) / 2 = 155, and colour is not
  // weighted by alpha.
  EXPECT_EQ(one.rgba, (std::vector<uint8_t>{100, 50, 50, 155}));
}

TEST(FitWithin, ZeroSizedSourceGivesZeros) {
  // fit_size gives 1x50 from a zero width; with no source pixels the output is all zero.
  const RgbaImage out = fit_within(RgbaImage{0, 50, {}}, 240, 128);
  EXPECT_EQ(out.width, 1u);
  EXPECT_EQ(out.height, 50u);
  EXPECT_EQ(out.rgba, std::vector<uint8_t>(50 * 4, 0));
}

TEST(FitWithin, ScreenshotKeepsAFlatColourFlat) {
  RgbaImage img{1920, 1080, {}};
  img.rgba.resize(size_t{1920} * 1080 * 4);
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    img.rgba[i] = 12, img.rgba[i + 1] = 34, img.rgba[i + 2] = 56, img.rgba[i + 3] = 255;
  // Averaging equal values must give them back exactly, with no rounding drift.
  const RgbaImage out = fit_within(img, 240, 128);
  ASSERT_EQ(out.width, 228u);
  ASSERT_EQ(out.height, 128u);
  for (size_t i = 0; i < out.rgba.size(); i += 4)
    ASSERT_EQ((std::array<uint8_t, 4>{out.rgba[i], out.rgba[i + 1], out.rgba[i + 2], out.rgba[i + 3]}),
              (std::array<uint8_t, 4>{12, 34, 56, 255}))
        << i;
}

}  // namespace
}  // namespace tessary
