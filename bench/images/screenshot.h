#pragma once
// A synthetic desktop screenshot: flat panels, title bars, lines of "text",
// a gradient and a photo-like patch, deterministic for a given size.

#include "imaging/rgba_image.h"

namespace tessary::bench {

RgbaImage synthetic_screenshot(uint32_t width, uint32_t height, uint32_t seed = 1);

// The image file named by an environment variable, decoded; empty when unset
// or unreadable.
bool has_env_image(const char* variable);
RgbaImage image_from_env(const char* variable);

}  // namespace tessary::bench
