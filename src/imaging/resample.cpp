#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessary {
namespace {

// For each output index, the run of inputs it covers and their weights in
// fixed point, summing to exactly 1 << Bits.
struct Taps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<uint32_t> offset;  // into `weight`
  std::vector<uint32_t> weight;
};

Taps make_taps(uint32_t in, uint32_t out, int bits) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const double scale = double(in) / double(out);
  const uint32_t one = 1u << bits;
  for (uint32_t i = 0; i < out; ++i) {
    const double lo = i * scale;
    const double hi = std::min(double(in), (i + 1) * scale);
    uint32_t j = std::min(in - 1, static_cast<uint32_t>(lo));
    t.first[i] = j;
    t.offset[i] = static_cast<uint32_t>(t.weight.size());
    uint32_t given = 0;
    for (; j < in && double(j) < hi; ++j) {
      const double covered = std::min(double(j) + 1, hi) - std::max(double(j), lo);
      const uint32_t w = static_cast<uint32_t>(std::lround(covered / (hi - lo) * one));
      t.weight.push_back(w);
      given += w;
    }
    t.count[i] = static_cast<uint32_t>(t.weight.size()) - t.offset[i];
    // Rounding may leave the sum a little off: the largest weight absorbs it.
    auto run = t.weight.begin() + t.offset[i];
    *std::max_element(run, t.weight.end()) += one - given;
  }
  return t;
}

// Horizontal weights have 16 bits and leave each sample ×256 in 16 bits;
// vertical weights have 15 bits, so no sum can pass 32 bits.
constexpr int kAcrossBits = 16;
constexpr int kDownBits = 15;

}  // namespace

RgbaImage resample_area(const RgbaImage& image, uint32_t width, uint32_t height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t{width} * height * 4, 0);
  const uint32_t in_w = image.width, in_h = image.height;
  if (width == 0 || height == 0 || in_w == 0 || in_h == 0 || image.rgba.size() < size_t{in_w} * in_h * 4)
    return out;

  // Horizontal pass over every input row, then vertical over the result:
  // the box filter is separable, and shrinking the width first does the
  // least work on wide screenshots.
  const Taps across = make_taps(in_w, width, kAcrossBits);
  const Taps down = make_taps(in_h, height, kDownBits);
  std::vector<uint16_t> rows(size_t{width} * in_h * 4);
  for (uint32_t y = 0; y < in_h; ++y) {
    const uint8_t* src = image.rgba.data() + size_t{y} * in_w * 4;
    uint16_t* dst = rows.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      uint32_t r = 0, g = 0, b = 0, a = 0;
      const uint32_t* w = across.weight.data() + across.offset[x];
      const uint8_t* p = src + size_t{across.first[x]} * 4;
      for (uint32_t k = 0; k < across.count[x]; ++k, p += 4) {
        r += w[k] * p[0], g += w[k] * p[1], b += w[k] * p[2], a += w[k] * p[3];
      }
      constexpr uint32_t half = 1u << (kAcrossBits - 9);
      dst[0] = uint16_t((r + half) >> (kAcrossBits - 8)), dst[1] = uint16_t((g + half) >> (kAcrossBits - 8));
      dst[2] = uint16_t((b + half) >> (kAcrossBits - 8)), dst[3] = uint16_t((a + half) >> (kAcrossBits - 8));
    }
  }

  std::vector<uint32_t> acc(size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    const uint32_t* w = down.weight.data() + down.offset[y];
    for (uint32_t k = 0; k < down.count[y]; ++k) {
      const uint16_t* src = rows.data() + size_t{down.first[y] + k} * width * 4;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * src[i];
    }
    uint8_t* dst = out.rgba.data() + size_t{y} * width * 4;
    constexpr int shift = kDownBits + 8;
    for (size_t i = 0; i < acc.size(); ++i) dst[i] = uint8_t(std::min<uint32_t>(255, (acc[i] + (1u << (shift - 1))) >> shift));
  }
  return out;
}

ImageSize fit_size(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height) {
  const float sx = static_cast<float>(max_width) / static_cast<float>(width);
  const float sy = static_cast<float>(max_height) / static_cast<float>(height);
  // A quotient that is not a number (0 / 0) gives way to the other one.
  float scale = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
  if (std::isnan(scale) || scale > 1.0f) scale = 1.0f;
  auto side = [scale](uint32_t n) -> uint32_t {
    const float v = std::round(static_cast<float>(n) * scale);
    uint32_t r = 0;
    if (std::isnan(v) || v <= 0.0f) r = 0;
    else if (v >= 4294967296.0f) r = UINT32_MAX;
    else r = static_cast<uint32_t>(v);
    return std::max<uint32_t>(r, 1);
  };
  return {side(width), side(height)};
}

RgbaImage fit_within(const RgbaImage& image, uint32_t max_width, uint32_t max_height) {
  const ImageSize size = fit_size(image.width, image.height, max_width, max_height);
  return resample_area(image, size.width, size.height);
}

}  // namespace tessary
