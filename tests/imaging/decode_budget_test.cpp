// Decoding under a pixel budget, as callers that show an image small ask for:
// a larger image is refused from its header, or a JPEG decoded reduced.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "fixtures.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"

namespace tessary {
namespace {

using testing::Bytes;

TEST(DecodeBudget, OtherFormatsAboveTheBudgetAreRefused) {
  constexpr DecodeBudget kBudget{100 * 100, /*reduce_jpeg=*/true};
  const std::pair<const char*, std::function<Bytes(const RgbaImage&)>> writers[] = {
      {"PNG", [](const RgbaImage& i) { return *encode_png(i); }},
      {"GIF", [](const RgbaImage& i) { return testing::write_gif(i, false); }},
      {"WebP", [](const RgbaImage& i) { return testing::write_webp_lossless(i); }},
      {"TIFF", [](const RgbaImage& i) { return testing::write_tiff(i); }},
      {"BMP", [](const RgbaImage& i) { return testing::write_bmp(i, testing::BmpKind::rgb32_alpha, false, true); }},
  };
  // One colour, so that the GIF writer can take it.
  auto flat = [](uint32_t w, uint32_t h) { return RgbaImage{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 200)}; };
  for (const auto& [name, write] : writers) {
    EXPECT_TRUE(decode_image(write(flat(100, 100)), kBudget).ok()) << name;
    const Bytes over = write(flat(101, 100));
    const Result<RgbaImage> refused = decode_image(over, kBudget);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_NE(refused.error().find("too large (101x100)"), std::string::npos) << name << ": " << refused.error();
    EXPECT_TRUE(decode_image(over).ok()) << name << " within the ceiling";
  }
}

// A reader that takes sides up to a length, whatever the pixels in all: a
// longer side is refused from the header in every format, a JPEG too though
// it could come reduced.
TEST(DecodeBudget, ASideAboveTheLimitIsRefusedInEveryFormat) {
  constexpr DecodeBudget kSides{.reduce_jpeg = true, .max_side = 64};
  auto flat = [](uint32_t w, uint32_t h) { return RgbaImage{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 200)}; };
  const std::pair<const char*, std::function<Bytes(uint32_t, uint32_t)>> writers[] = {
      {"PNG", [&](uint32_t w, uint32_t h) { return *encode_png(flat(w, h)); }},
      {"JPEG", [](uint32_t w, uint32_t h) { return testing::write_gray_jpeg(w, h, false); }},
      {"GIF", [&](uint32_t w, uint32_t h) { return testing::write_gif(flat(w, h), false); }},
      {"WebP", [&](uint32_t w, uint32_t h) { return testing::write_webp_lossless(flat(w, h)); }},
      {"TIFF", [&](uint32_t w, uint32_t h) { return testing::write_tiff(flat(w, h)); }},
      {"BMP", [&](uint32_t w, uint32_t h) {
         return testing::write_bmp(flat(w, h), testing::BmpKind::rgb32_alpha, false, true);
       }},
  };
  for (const auto& [name, write] : writers) {
    const Result<RgbaImage> at_limit = decode_image(write(64, 64), kSides);
    ASSERT_TRUE(at_limit.ok()) << name << ": " << at_limit.error();
    EXPECT_EQ(at_limit->width, 64u) << name;
    for (const auto& [w, h] : {std::pair{65u, 8u}, std::pair{8u, 65u}}) {
      const Bytes over = write(w, h);
      const Result<RgbaImage> refused = decode_image(over, kSides);
      ASSERT_FALSE(refused.ok()) << name << " " << w << "x" << h;
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      EXPECT_NE(refused.error().find("too large (" + size + "; at most 64 pixels a side)"), std::string::npos)
          << name << ": " << refused.error();
      EXPECT_TRUE(decode_image(over).ok()) << name << " " << size << " without the limit";
    }
  }
}

TEST(DecodeBudget, JpegAboveTheBudgetComesAtTheLargestReductionWithin) {
  constexpr uint64_t kMax = 1024 * 1024;
  struct Case {
    uint32_t width, height;
    bool progressive, reduce;
    std::optional<std::pair<uint32_t, uint32_t>> decoded;  // nothing: refused
  };
  const Case cases[] = {
      {1024, 1024, false, true, {{1024, 1024}}},  // within: as it is
      {1025, 1024, false, true, {{513, 512}}},    // 1/2, rounded up
      {1025, 1024, false, false, std::nullopt},   // not asked to reduce
      {4096, 2048, false, true, {{1024, 512}}},   // 1/4: 1/2 is still above
      {8192, 8192, false, true, {{1024, 1024}}},  // 1/8
      {8193, 8192, false, true, std::nullopt},    // above even at 1/8
      // A progressive file keeps the coefficients of its full size while it
      // decodes: within the codec's share of the budget it comes reduced,
      // beyond it is refused.
      {1025, 1024, true, true, {{513, 512}}},
      {4096, 2048, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.progressive ? " progressive" : "") + (c.reduce ? "" : " not reduced");
    const Bytes jpeg = testing::write_gray_jpeg(c.width, c.height, c.progressive);
    const Result<RgbaImage> out = decode_image(jpeg, DecodeBudget{kMax, c.reduce});
    ASSERT_EQ(out.ok(), c.decoded.has_value()) << name << ": " << (out ? "decoded" : out.error());
    if (!out) continue;
    EXPECT_EQ(out->width, c.decoded->first) << name;
    EXPECT_EQ(out->height, c.decoded->second) << name;
    EXPECT_EQ(out->rgba.size(), size_t{out->width} * out->height * 4) << name;
    // The whole picture, smaller: three quarters across the gradient from
    // black to white, not a corner of it.
    const uint8_t* p = &out->rgba[size_t{out->width} * 3 / 4 * 4];
    EXPECT_NEAR(p[0], 191, 6) << name;
    EXPECT_EQ(p[3], 255) << name;
  }
}

uint64_t status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  return 0;
}

// Starts a new peak of resident memory; false where the system does not let
// a process reset its own.
bool reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmHWM:") <= status_kib("VmRSS:") + 1024;
}

// A file of 1 MB may name 8192 x 8192 pixels, 256 MiB decoded: under a
// budget the decoder looks at its header and no further, or lets the JPEG
// codec decode it small.
TEST(DecodeBudget, AFileNamingAHugeSizeCostsWhatItDecodesTo) {
  constexpr DecodeBudget kPreview{8u << 20, /*reduce_jpeg=*/true};
  const Bytes png = testing::write_gray_png(8192, 8192);
  const Bytes jpeg = testing::write_gray_jpeg(8192, 8192, false);
  if (!reset_peak()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";

  uint64_t before = status_kib("VmRSS:");
  const Result<RgbaImage> refused = decode_image(png, kPreview);
  EXPECT_FALSE(refused.ok());
  EXPECT_LT(status_kib("VmHWM:") - before, 16u << 10) << "KiB above the start";

  ASSERT_TRUE(reset_peak());
  before = status_kib("VmRSS:");
  const Result<RgbaImage> reduced = decode_image(jpeg, kPreview);
  ASSERT_TRUE(reduced.ok()) << reduced.error();
  EXPECT_EQ(reduced->width, 2048u);  // 1/4: 1/2 would be 16 megapixels
  // 16 MiB of pixels, the codec's buffers on top.
  EXPECT_LT(status_kib("VmHWM:") - before, 32u << 10) << "KiB above the start";
}

}  // namespace
}  // namespace tessary
