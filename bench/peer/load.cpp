/*
 * Generates the benchmark load: numbered clip texts, and for each n a 1920x1080 tiled image from a
 * generator seeded by n, so a given n always yields the same pixels.
 */
#include "load.h"

#include <vector>

namespace peer {

std::string seed_text(int n) {
  return "clip number " + std::to_string(n) + " with a line of ordinary text to make it realistic";
}

tessary::RgbaImage seed_image(int n) {
  tessary::RgbaImage image{kImageWidth, kImageHeight, {}};
  image.rgba.resize(std::size_t{kImageWidth} * kImageHeight * 4);
  // Seeding from n+1 keeps n = 0 from starting the generator at zero.
  std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(n + 1);
  constexpr std::uint32_t tile = 24;
  // One colour per 24 px tile: 80 columns by 45 rows, plus one spare row.
  std::vector<std::uint32_t> colours((kImageWidth / tile) * (kImageHeight / tile + 1));
  for (auto& c : colours) {
    state = state * 1664525u + 1013904223u;
    c = state >> 8;
  }
  for (std::uint32_t y = 0; y < kImageHeight; ++y) {
    for (std::uint32_t x = 0; x < kImageWidth; ++x) {
      const std::uint32_t c = colours[(y / tile) * (kImageWidth / tile) + x / tile];
      std::uint8_t* p = &image.rgba[(std::size_t{y} * kImageWidth + x) * 4];
      // One tile in eight is noisy, like photos and anti-aliased text.
      std::uint32_t noise = 0;
      // c is a 24-bit value, so c >> 21 is its top 3 bits and is zero for about one tile in eight;
      // only those tiles draw fresh noise per pixel.
      if ((c >> 21) == 0) {
        state = state * 1664525u + 1013904223u;
        noise = state >> 8;
      }
      // Half the tile colour plus a gradient, then XORed with 6 bits of noise per channel.
      p[0] = static_cast<std::uint8_t>((c & 0xff) / 2 + x * 127 / kImageWidth) ^ (noise & 0x3f);
      p[1] = static_cast<std::uint8_t>(((c >> 8) & 0xff) / 2 + y * 127 / kImageHeight) ^ ((noise >> 6) & 0x3f);
      p[2] = static_cast<std::uint8_t>((c >> 16) & 0xff) ^ ((noise >> 12) & 0x3f);
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace peer
