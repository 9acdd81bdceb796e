/*
 * Tests utf16_block, which writes UTF-8 text as UTF-16 followed by a zero unit, and
 * utf16_block_text. The reader stops at the first zero unit, drops an odd trailing byte, and turns
 * a lone surrogate into U+FFFD.
 */
#include "formats/utf16_bytes.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Utf16Block, StopsAtFirstZeroUnitAndIgnoresOddByte) {
  struct Case {
    Bytes block;
    std::string text;
  } cases[] = {
      {{'h', 0, 'i', 0, 0, 0, 'x', 0}, "hi"},
      {{'h', 0, 'i', 0}, "hi"},           // no terminator: all units
      {{'h', 0, 'i', 0, 'z'}, "hi"},      // odd trailing byte
      {{}, ""},
      {{0x3D, 0xD8, 'a', 0}, "\xEF\xBF\xBD" "a"},  // lone high surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_block_text(c.block), c.text);
}

TEST(Utf16Block, Utf8RoundTrips) {
  const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80 line\r\nnext";
  Bytes block = utf16_block(text);
  ASSERT_GE(block.size(), 2u);
  // The last two bytes form the terminating zero unit.
  EXPECT_EQ(block[block.size() - 1], 0);
  EXPECT_EQ(block[block.size() - 2], 0);
  EXPECT_EQ(utf16_block_text(block), text);
}

}  // namespace
}  // namespace tessary
