// Every decoder over many damaged copies of a valid file: flipped bytes and
// cuts at random places. Each copy must decode to a consistent image or give
// an error; a crash or an overrun (under the sanitizers) fails the test.

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "imaging/decode.h"
#include "imaging/limits.h"
#include "imaging/png_encode.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::BmpKind;

struct Lcg {
  uint64_t s;
  uint32_t next(uint32_t bound) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t((s >> 33) % bound);
  }
};

TEST(DecodeCorruptInput, DamagedCopiesNeverBreakTheDecoders) {
  const RgbaImage img = testing::gradient(24, 18);
  const RgbaImage opaque = testing::gradient(24, 18, true);
  RgbaImage few{24, 18, {}};
  for (uint32_t i = 0; i < 24 * 18; ++i) few.rgba.insert(few.rgba.end(), {uint8_t(i % 6 * 40), 80, uint8_t(i % 4 * 60), 255});

  const std::pair<std::string, Bytes> originals[] = {
      {"png", *encode_png(img)},
      {"jpeg", testing::write_jpeg(opaque)},
      {"gif", testing::write_gif(few, true)},
      {"webp", testing::write_webp_lossless(img)},
      {"tiff", testing::write_tiff(img)},
      {"bmp", testing::write_bmp(img, BmpKind::v5_bitfields_alpha, false, true)},
      {"dib", testing::write_bmp(img, BmpKind::palette8, true, false)},
  };
  Lcg rng{42};
  for (const auto& [name, original] : originals) {
    ASSERT_TRUE(name == "dib" ? decode_dib(original).ok() : decode_image(original).ok()) << name;
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = original;
      if (round % 3 == 0) {
        damaged.resize(rng.next(uint32_t(damaged.size())));
      } else {
        for (uint32_t n = 1 + rng.next(4); n > 0; --n) damaged[rng.next(uint32_t(damaged.size()))] = uint8_t(rng.next(256));
      }
      Result<RgbaImage> r = name == "dib" ? decode_dib(damaged) : decode_image(damaged);
      if (!r) continue;
      ASSERT_GT(r->width, 0u) << name << " round " << round;
      ASSERT_GT(r->height, 0u) << name << " round " << round;
      ASSERT_LE(uint64_t{r->width} * r->height, kMaxImagePixels) << name << " round " << round;
      ASSERT_EQ(r->rgba.size(), size_t{r->width} * r->height * 4) << name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace tessary
