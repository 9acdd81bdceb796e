/*
 * Checks two text-scanning routines against plain reference versions on random strings built from
 * fixed pieces. The seeds are fixed, so a failing case repeats on every run.
 */
#include "history/text_scan.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"

namespace tessary {
namespace {

// Skips continuation bytes (10xxxxxx) and returns the byte offset where character number `chars`
// begins, or npos when there are not that many. For "a\xc3\xa9b" with chars 2 it returns 3.
std::size_t naive_cut(std::string_view s, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == chars) return i;
    ++count;
  }
  return std::string_view::npos;
}

TEST(Utf8Cut, AgreesWithACharacterByCharacterWalk) {
  std::mt19937 rng(11);
  const std::string units[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  for (int n = 0; n < 3000; ++n) {
    std::string s;
    const int len = static_cast<int>(rng() % 60);
    for (int k = 0; k < len; ++k) s += units[rng() % 4];
    const std::size_t chars = rng() % 50;
    ASSERT_EQ(utf8_cut_after(s, chars), naive_cut(s, chars)) << s << " " << chars;
  }
}

TEST(Utf8Check, AgreesWithTheSharedCheck) {
  std::mt19937 rng(5);
  // Valid and invalid pieces are mixed, so the two checks are compared on both accepted and
  // rejected input.
  const std::string pieces[] = {"a",        "abcdefgh", "\xc3\xa9",     "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe0\x9f\xbf", "\xff",
                                "\xc3",     "\xf0\x9f\x98", "\x80",         "\xf4\x8f\xbf\xbf"};
  for (int n = 0; n < 5000; ++n) {
    std::string s;
    const int len = static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) s += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(is_valid_utf8_fast(s), is_valid_utf8(s)) << s;
  }
}

}  // namespace
}  // namespace tessary
