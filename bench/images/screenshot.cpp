/*
 * Builds seeded synthetic RGBA screenshots and loads an image file named by an environment
 * variable. synthetic_screenshot paints in three passes, each over the last: a gradient
 * background, six random windows with title bars and stroke-like "text", then a noisy patch in the
 * centre. Every random draw comes from one Rng seeded by `seed`, so the same size and seed always
 * give the same pixels. image_from_env reads the named file whole and hands the bytes to
 * decode_image.
 */
#include "screenshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "imaging/decode.h"

namespace tessary::bench {
namespace {

// A 64-bit linear congruential generator; next() returns the top 31 bits of the state, since the
// low bits of such a generator repeat with short periods.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
  }
};

// Paints the half-open rectangle [x0,x1) x [y0,y1) opaque with a 0xRRGGBB colour; 0x2d3e50 gives R
// 0x2d, G 0x3e, B 0x50.
void fill(RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgb) {
  // Only the right and bottom edges are clamped, because windows may run past the image; when x0
  // is at or beyond the clamped x1 the loops simply do nothing.
  x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      // Widening y to size_t before the multiply keeps the byte offset from wrapping in 32 bits on
      // large images.
      uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
      p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
    }
}

}  // namespace

RgbaImage synthetic_screenshot(uint32_t width, uint32_t height, uint32_t seed) {
  RgbaImage img{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  Rng rng{seed};
  // Desktop gradient.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &img.rgba[(size_t{y} * width + x) * 4];
      // Red runs from 20 down the image to just under 80, and green from 40 across it to just
      // under 120; at height 1080 and y 540, red is 20 + 540*60/1080 = 50.
      p[0] = uint8_t(20 + y * 60 / height), p[1] = uint8_t(40 + x * 80 / width), p[2] = 120, p[3] = 255;
    }
  // Windows with title bars and lines of text.
  for (int w = 0; w < 6; ++w) {
    const uint32_t x0 = rng.next() % (width * 2 / 3), y0 = rng.next() % (height * 2 / 3);
    // Each window is a quarter of each dimension plus up to another third; at width 1920 that is
    // x0 + 480 + [0, 640).
    const uint32_t x1 = x0 + width / 4 + rng.next() % (width / 3), y1 = y0 + height / 4 + rng.next() % (height / 3);
    fill(img, x0, y0, x1, y1, 0xf4f4f4);
    fill(img, x0, y0, x1, y0 + 32, 0x2d3e50);
    // Text rows start 48 px below the window top, which clears the 32 px title bar, and repeat
    // every 22 px while a row's 14 px still fits above the bottom.
    for (uint32_t line = y0 + 48; line + 14 < y1; line += 22) {
      uint32_t x = x0 + 12;
      // Words are 8 to 67 px wide, with an 8 px gap, and stop 60 px short of the right edge; each
      // word is strokes 1-2 px wide every 2 px, with jittered top and bottom.
      while (x + 60 < x1) {
        const uint32_t word = 8 + rng.next() % 60;
        for (uint32_t gx = x; gx < x + word; gx += 2)
          fill(img, gx, line + rng.next() % 4, gx + 1 + rng.next() % 2, line + 10 + rng.next() % 4, 0x202020);
        x += word + 8;
      }
    }
  }
  // A photo-like patch.
  const uint32_t px = width / 2, py = height / 2, pw = width / 5, ph = height / 5;
  for (uint32_t y = py; y < std::min(height, py + ph); ++y)
    for (uint32_t x = px; x < std::min(width, px + pw); ++x) {
      uint8_t* p = &img.rgba[(size_t{y} * width + x) * 4];
      const uint32_t r = rng.next();
      // Each channel stays below 256 without wrapping: red is at most 128+96+15, green at most
      // 64+88+15, blue at most 199+7.
      p[0] = uint8_t(128 + (x % 97) + (r & 15)), p[1] = uint8_t(64 + (y % 89) + (r >> 4 & 15)),
      p[2] = uint8_t((x * y) % 200 + (r >> 8 & 7)), p[3] = 255;
    }
  return img;
}

// True only when the variable is set and not empty.
bool has_env_image(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && *path != 0;
}

RgbaImage image_from_env(const char* variable) {
  if (!has_env_image(variable)) return {};
  // An unopened stream yields no bytes, so then decode_image decides; a failed decode also gives
  // an empty RgbaImage.
  std::ifstream in(std::getenv(variable), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<RgbaImage> image = decode_image(bytes);
  return image ? std::move(*image) : RgbaImage{};
}

}  // namespace tessary::bench
