#pragma once
// The generated load both programs get: clip texts and 1080p images.

#include <cstdint>
#include <string>

#include "imaging/rgba_image.h"

namespace peer {

inline constexpr std::uint32_t kImageWidth = 1920, kImageHeight = 1080;

// The n-th stored text clip.
std::string seed_text(int n);
// A 1920x1080 picture of coloured tiles with a gradient, different for every n,
// that compresses about as well as a screenshot of a busy desktop.
tessary::RgbaImage seed_image(int n);

}  // namespace peer
