#include "history/images/image_hash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>
#include <vector>

namespace tessary {
namespace {

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The published SipHash-1-3 vectors: key 00 01 .. 0f, message 00 01 .. n-1,
// the 64-bit result read little-endian.
TEST(SipHash13, ReferenceVectors) {
  const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  const std::pair<size_t, uint64_t> cases[] = {
      {0, 0xabac0158050fc4dcull},  {1, 0xc9f49bf37d57ca93ull},  {7, 0xd3927d989bb11140ull},
      {8, 0x369095118d299a8eull},  {9, 0x25a48eb36c063de4ull},  {15, 0xd320d86d2a519956ull},
      {16, 0xcc4fdd1a7d908b66ull}, {31, 0x2370dd1f8c21d1bcull}, {63, 0x9d199062b7bbb3a8ull},
  };
  for (const auto& [length, expected] : cases)
    EXPECT_EQ(siphash13(counting(length), k0, k1), expected) << "length " << length;
}

// Zero key, as image clips use it; checked against another implementation
// of SipHash-1-3 (CPython's string hash with its key fixed to zero).
TEST(SipHash13, ZeroKey) {
  EXPECT_EQ(image_hash(bytes_of("a")), 0x407448d2b89b1813ull);
  EXPECT_EQ(image_hash(bytes_of("abcdefgh")), 0x3f7b849c0b8e35eaull);
  EXPECT_EQ(image_hash(counting(15)), 0xf30eb725bb91c9eaull);
  EXPECT_EQ(image_hash(std::vector<uint8_t>(64, 0)), 0x60ca1dd2da82f510ull);
}

}  // namespace
}  // namespace tessary
