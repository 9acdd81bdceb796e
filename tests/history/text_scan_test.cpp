#include "history/text_scan.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"

namespace tessary {
namespace {

std::string reference_json(std::string_view in) {
  std::string out;
  append_json_string(out, in);
  return out;
}

std::string fast_json(std::string_view in) {
  std::string out = "prefix";
  append_json_text(out, in);
  return out.substr(6);
}

TEST(JsonText, EscapesEveryByteExactlyLikeTheSharedEscaper) {
  // Every byte value at every position of an eight-byte word and in the tail.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t pos = 0; pos < 19; ++pos) {
      std::string s(19, 'a');
      s[pos] = static_cast<char>(b);
      ASSERT_EQ(fast_json(s), reference_json(s)) << "byte " << b << " at " << pos;
    }
  }
  std::mt19937 rng(7);
  const std::string alphabet = std::string("ab\"\\\n\t\x01\x1f\x7f \xc3\xa9\xf0\x9f\x98\x80", 17);
  for (int n = 0; n < 2000; ++n) {
    std::string s(rng() % 40, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(fast_json(s), reference_json(s));
  }
  EXPECT_EQ(fast_json(""), "\"\"");
}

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
