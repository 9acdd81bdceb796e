#pragma once
// The hash that recognises an image already in the history: SipHash-1-3
// (64-bit result) under an all-zero key, over the pixel bytes alone, with no
// length prefix and no width or height. Hashes stored by earlier runs are
// compared with new ones, so neither the algorithm nor its input may change.

#include <cstdint>
#include <span>

namespace tessary {

uint64_t siphash13(std::span<const uint8_t> data, uint64_t k0, uint64_t k1);

inline uint64_t image_hash(std::span<const uint8_t> rgba) { return siphash13(rgba, 0, 0); }

}  // namespace tessary
