#include "sensitive/random_token.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(ShannonEntropy, CountsCharactersNotBytes) {
  EXPECT_DOUBLE_EQ(shannon_entropy("aaaa"), 0.0);
  EXPECT_DOUBLE_EQ(shannon_entropy("abab"), 1.0);
  EXPECT_DOUBLE_EQ(shannon_entropy("abcd"), 2.0);
  // Two distinct characters of three bytes each: one bit, not more.
  EXPECT_DOUBLE_EQ(shannon_entropy("\xE2\x80\xA2\xE2\x82\xAC"), 1.0);
}

TEST(LooksLikeRandomToken, LengthCountsCharacters) {
  // Sixteen distinct characters where one takes two bytes: 17 bytes, 16 characters.
  EXPECT_TRUE(looks_like_random_token("Ab3$Cd5%Ef7&Gh9\xC3\xA9"));
  EXPECT_FALSE(looks_like_random_token("Ab3$Cd5%Ef7&G\xC3\xA9"));
}

}  // namespace
}  // namespace tessary
