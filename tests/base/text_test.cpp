/*
 * Checks the text helpers against fixed cases, and checks the JSON string escaper against a
 * byte-by-byte reference escaper written in this file. The UTF-16 and UTF-8 tables each pair an
 * input with its expected output, and every malformed unit or sequence must become replacement
 * characters instead of failing. For each UTF-8 case, the sanitizer, the validity check and a walk
 * with next_utf8 and append_utf8 are compared, so the three have to agree. plain_json is the
 * reference escaper, and it is run against append_json_string for every byte value at every
 * position of a 19-byte text and for random mixes.
 */
#include "base/text.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(Utf16, ConvertsPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"abc", "abc"},
      {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string{char16_t(0xD83D)}, "\xef\xbf\xbd"},
      {std::u16string{char16_t(0xDE00), u'x'}, "\xef\xbf\xbdx"},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
  };
  // The last case puts an unpaired unit in front of a valid pair, so the pair that follows a bad
  // unit must still be joined.
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.in), c.out);
  }
  EXPECT_EQ(utf8_to_utf16("\xf0\x9f\x98\x80"), std::u16string(u"\U0001F600"));
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xc3", "\xef\xbf\xbd"},                            // truncated at the end
      {"\xe2\x82", "\xef\xbf\xbd"},                        // one maximal subpart
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // encoded surrogate
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},            // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;
    // A text counts as valid exactly when sanitizing leaves it unchanged, so the expected validity
    // is worked out from the case instead of being listed.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    // Walking the text scalar by scalar reads the same.
    std::string walked;
    // next_utf8 moves i forward by itself, past bad bytes as well, and that is what lets this loop
    // end.
    for (std::size_t i = 0; i < c.in.size();) append_utf8(walked, next_utf8(c.in, i));
    EXPECT_EQ(walked, c.out) << c.in;
  }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  // The non-ASCII letter keeps its case, because only A to Z are folded.
  EXPECT_EQ(ascii_lowercase("Ctrl+SHIFT+V Ã"), "ctrl+shift+v Ã");
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii_iequals("Content-Type", "Content-Typ"));
  EXPECT_FALSE(ascii_iequals("Ã", "Ã©"));
}

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCharacter) {
  // ASCII white space and multi-byte Unicode space characters are removed from both ends, and the
  // single space between x and y stays.
  EXPECT_EQ(trim_unicode_space("\t\v\f\r\n \xc2\x85\xc2\xa0x y\xe3\x80\x80\xe2\x80\xaf"), "x y");
  EXPECT_TRUE(is_blank("\xe2\x80\x8a\xe2\x80\xa8 "));
  EXPECT_FALSE(is_blank("\xe2\x80\x8b"));  // zero-width space is not white space
  EXPECT_TRUE(is_blank(""));
}

TEST(JsonString, EscapesOnlyWhatJsonRequires) {
  std::string out;
  // The explicit length of 15 is the number of bytes in the literal. DEL, the non-ASCII bytes and
  // the slash are all expected to come through unescaped.
  append_json_string(out, std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f\xc3\xa9/", 15));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa9/\"");
}

// The escape of one byte, written out the plain way.
std::string escaped_byte(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
  }
  if (c >= 0x20) return std::string(1, static_cast<char>(c));
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
}

std::string plain_json(std::string_view in) {
  std::string out = "\"";
  // The cast makes bytes above 0x7f compare as 128 to 255, so they are copied instead of being
  // taken for controls.
  for (const char c : in) out += escaped_byte(static_cast<unsigned char>(c));
  return out + "\"";
}

// Eight bytes are passed over at a time: every byte value at every position
// of a word and of the tail, and mixed texts, come out as the byte-by-byte
// escape.
TEST(JsonString, EveryByteAtEveryPositionAsTheByteByByteEscape) {
  // Writing after a prefix checks that the function appends instead of overwriting, and substr(6)
  // removes the six prefix characters again.
  auto json = [](std::string_view in) {
    std::string out = "prefix";
    append_json_string(out, in);
    return out.substr(6);
  };
  // 19 bytes are two full 8-byte words plus a 3-byte tail, so all 256 values are tried at every
  // word position and every tail position.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t pos = 0; pos < 19; ++pos) {
      std::string s(19, 'a');
      s[pos] = static_cast<char>(b);
      ASSERT_EQ(json(s), plain_json(s)) << "byte " << b << " at " << pos;
    }
  }
  // A fixed seed gives the same texts on every run, with lengths from 0 to 39.
  std::mt19937 rng(7);
  const std::string alphabet = std::string("ab\"\\\n\t\x01\x1f\x7f \xc3\xa9\xf0\x9f\x98\x80", 17);
  for (int n = 0; n < 2000; ++n) {
    std::string s(rng() % 40, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(json(s), plain_json(s));
  }
  // An empty input still produces the two quotes.
  EXPECT_EQ(json(""), "\"\"");
}

}  // namespace
}  // namespace tessary
