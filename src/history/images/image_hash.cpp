/*
 * Computes SipHash-1-3. Each whole 8-byte block is read little-endian and absorbed with one round.
 * A final block built from the leftover bytes follows, then three more rounds, and the four state
 * words are XORed into the 64-bit result.
 */
#include "history/images/image_hash.h"

#include <bit>
#include <cstring>

namespace tessary {
namespace {

struct State {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  // memcpy allows reading from any byte offset; big-endian hosts swap the bytes, so every host
  // gives the same hash.
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

uint64_t siphash13(std::span<const uint8_t> data, uint64_t k0, uint64_t k1) {
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  const size_t n = data.size();
  const uint8_t* p = data.data();
  // For example, 21 bytes give two whole blocks covering 16 bytes, then a last block holding 5
  // bytes with 21 in its top byte.
  const size_t whole = n & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));

  // The last block holds the remaining bytes and the length's low byte on top.
  uint64_t last = uint64_t(n & 0xff) << 56;
  for (size_t i = 0; i < (n & 7); ++i) last |= uint64_t(p[whole + i]) << (8 * i);
  s.absorb(last);

  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tessary
