#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessary {
namespace {

// For each output index, the run of inputs it covers and their weights
// (summing to 1).
struct Taps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<uint32_t> offset;  // into `weight`
  std::vector<float> weight;
};

Taps make_taps(uint32_t in, uint32_t out) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const double scale = double(in) / double(out);
  for (uint32_t i = 0; i < out; ++i) {
    const double lo = i * scale;
    const double hi = std::min(double(in), (i + 1) * scale);
    uint32_t j = std::min(in - 1, static_cast<uint32_t>(lo));
    t.first[i] = j;
    t.offset[i] = static_cast<uint32_t>(t.weight.size());
    for (; j < in && double(j) < hi; ++j) {
      const double covered = std::min(double(j) + 1, hi) - std::max(double(j), lo);
      t.weight.push_back(static_cast<float>(covered / (hi - lo)));
    }
    t.count[i] = static_cast<uint32_t>(t.weight.size()) - t.offset[i];
  }
  return t;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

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
  const Taps across = make_taps(in_w, width);
  const Taps down = make_taps(in_h, height);
  std::vector<float> rows(size_t{width} * in_h * 4);
  for (uint32_t y = 0; y < in_h; ++y) {
    const uint8_t* src = image.rgba.data() + size_t{y} * in_w * 4;
    float* dst = rows.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      const float* w = across.weight.data() + across.offset[x];
      const uint8_t* p = src + size_t{across.first[x]} * 4;
      for (uint32_t k = 0; k < across.count[x]; ++k, p += 4) {
        r += w[k] * p[0], g += w[k] * p[1], b += w[k] * p[2], a += w[k] * p[3];
      }
      dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
    }
  }

  std::vector<float> acc(size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = down.weight.data() + down.offset[y];
    for (uint32_t k = 0; k < down.count[y]; ++k) {
      const float* src = rows.data() + size_t{down.first[y] + k} * width * 4;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * src[i];
    }
    uint8_t* dst = out.rgba.data() + size_t{y} * width * 4;
    for (size_t i = 0; i < acc.size(); ++i) dst[i] = to_byte(acc[i]);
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
