/*
 * Tests the clipboard "HTML Format" helpers. parse_cf_html_offset reads one numeric header field.
 * cf_html_block writes a block with ten-digit zero-padded offsets and a trailing NUL.
 * cf_html_fragment and cf_html_markup read the content back. Table cases cover trimming, overflow,
 * bounds, the fallback between fragment and HTML offsets, and offsets that count bytes rather than
 * characters. Round trips confirm that what cf_html_block writes reads back unchanged.
 */
#include "formats/cf_html.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte-for-byte conversions between std::string and the byte vectors the API uses.
Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Per these cases, the first line that starts exactly with the key and whose trimmed rest is an
// optional plus and decimal digits fitting uint64 wins. Lines that fail are skipped rather than
// fatal, so "StartHTML:-5\nStartHTML:9" gives 9.
TEST(ParseCfHtmlOffset, Lines) {
  struct Case {
    std::string header;
    std::string key;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"Version:0.9\r\nStartHTML:0000000105\r\n", "StartHTML:", 105},
      {"StartHTML:  +0042 \t", "StartHTML:", 42},                 // last line without line feed
      {"StartHTML:\u00a07\u3000", "StartHTML:", 7},               // Unicode blanks trimmed
      {"StartHTML:-5\nStartHTML:9\n", "StartHTML:", 9},           // negative line does not count
      {"StartHTML:\r\nStartHTML:12\r\n", "StartHTML:", 12},      // empty rest does not count
      {"StartHTML:1x\nStartHTML:++3\n", "StartHTML:", std::nullopt},
      {" StartHTML:5\n", "StartHTML:", std::nullopt},             // no blanks skipped before the key
      {"starthtml:5\n", "StartHTML:", std::nullopt},              // case-sensitive
      {"StartHTML:18446744073709551615", "StartHTML:", 18446744073709551615ull},
      {"StartHTML:18446744073709551616\nStartHTML:1", "StartHTML:", 1},  // overflow skipped
      {"StartHTML:5\r\r\n", "StartHTML:", 5},                     // a further CR is trimmed as a blank
      {"StartFragment:3\nStartHTML:4", "StartHTML:", 4},
      {"", "StartHTML:", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_cf_html_offset(c.header, c.key), c.expected) << c.header;
  }
}

// Header bytes: 13 + 22 + 20 + 26 + 24 = 105 = StartHTML. The 32-byte
// "<html><body><!--StartFragment-->" puts the fragment at 137, and "abc" ends at 140. The 32-byte
// closing markup ends the HTML at 172.
TEST(CfHtmlBlock, AbcExample) {
  const std::string expected =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000172\r\n"
      "StartFragment:0000000137\r\nEndFragment:0000000140\r\n"
      "<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>";
  auto want = bytes(expected);
  want.push_back(0);
  const auto block = cf_html_block("abc");
  // 173 is the 172 counted bytes plus the NUL, which EndHTML does not count.
  EXPECT_EQ(block.size(), 173u);
  EXPECT_EQ(block, want);
}

// The fixed ten-digit fields keep the header at 105 bytes and StartFragment at 137 whatever the
// fragment holds. The empty fragment gives 137 and 137+32 = 169, while "é" (2 bytes) and the emoji
// (4 bytes) move both ends by 6.
TEST(CfHtmlBlock, OffsetsCountBytes) {
  struct Case {
    std::string fragment;
    std::uint64_t end_fragment;
    std::uint64_t end_html;
  };
  const Case cases[] = {
      {"", 137, 169},
      {"\u00e9\U0001F600", 137 + 6, 137 + 6 + 32},  // two characters, six UTF-8 bytes
  };
  for (const auto& c : cases) {
    const auto block = cf_html_block(c.fragment);
    // The first 105 bytes are exactly the header, so the parser sees no markup.
    const std::string header(block.begin(), block.begin() + 105);
    EXPECT_EQ(parse_cf_html_offset(header, "StartHTML:"), 105u);
    EXPECT_EQ(parse_cf_html_offset(header, "StartFragment:"), 137u);
    EXPECT_EQ(parse_cf_html_offset(header, "EndFragment:"), c.end_fragment);
    EXPECT_EQ(parse_cf_html_offset(header, "EndHTML:"), c.end_html);
    EXPECT_EQ(block.size(), c.end_html + 1);
  }
}

TEST(CfHtmlFragment, WhatTheProgramWritesReadsBack) {
  for (std::string fragment : {"abc", "<b>caf\u00e9</b> \U0001F600", " <i>x</i>\n"}) {
    EXPECT_EQ(cf_html_fragment(cf_html_block(fragment)), fragment);
  }
}

// make pads the header with spaces to 60 bytes, so the body starts at offset 60 and the offsets
// count from the start of the block. End offsets are exclusive: 60 to 63 gives "012".
TEST(CfHtmlFragment, Blocks) {
  // Body: 0123456789 at offset 60.
  auto make = [](std::string header) {
    header.resize(60, ' ');
    return header + "0123456789";
  };
  struct Case {
    std::string block;
    std::optional<std::string> expected;
  };
  // 250 spaces and a line feed put the fields at byte 251, so they run across byte 256 and are not
  // found.
  const std::string after_256 = std::string(250, ' ') + "\nStartFragment:60\nEndFragment:62\n";
  const Case cases[] = {
      {make("StartFragment:60\nEndFragment:63\n"), "012"},
      {make("StartHTML:61\nEndHTML:64\n"), "123"},
      // The fallbacks are independent.
      {make("StartHTML:62\nEndFragment:65\nEndHTML:66\n"), "234"},
      {make("StartFragment:60\nEndHTML:62\n"), "01"},
      {make("StartFragment:60\n"), std::nullopt},
      {make("EndFragment:60\n"), std::nullopt},
      {make("StartFragment:62\nEndFragment:62\n"), std::nullopt},  // empty
      {make("StartFragment:63\nEndFragment:62\n"), std::nullopt},  // out of order
      {make("StartFragment:60\nEndFragment:70\n"), "0123456789"},  // up to the end
      {make("StartFragment:60\nEndFragment:71\n"), std::nullopt},  // one past the end
      {make("StartFragment:60\nEndFragment:63\n") + std::string("\0xyz", 4), "012"},
      {make("StartFragment:60\nEndFragment:72\n") + std::string("\0xyz", 4), std::nullopt},
      {after_256 + "abc", std::nullopt},  // fields past the first 256 bytes
      {std::string("X\0StartFragment:0\nEndFragment:1\n", 32), std::nullopt},  // past the NUL
  };
  // The block is printed on failure so the failing case can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(cf_html_fragment(bytes(c.block)), c.expected) << c.block;
  }
}

// The header is padded to 40 bytes and EndFragment is computed from the body's byte length. A body
// of only ASCII and Unicode blanks gives nothing, and the invalid byte 0xFF reads back as U+FFFD.
TEST(CfHtmlFragment, BlankAndInvalidUtf8) {
  auto block = [](std::string body) {
    std::string h = "StartFragment:40\nEndFragment:" + std::to_string(40 + body.size()) + "\n";
    h.resize(40, ' ');
    return bytes(h + body);
  };
  EXPECT_EQ(cf_html_fragment(block(" \t\r\n\u3000\u00a0")), std::nullopt);
  EXPECT_EQ(cf_html_fragment(block("a\xff" "b")), "a\uFFFDb");
}

// The same block as the X11 backend offers it: the markup comes back even when blank.
TEST(HtmlBlock, FragmentAbcGivesTheKnownOffsets) {
  Bytes block = cf_html_block("abc");
  ASSERT_EQ(block.size(), 173u);
  EXPECT_EQ(block.back(), 0);
  std::string s = str(block);
  EXPECT_NE(s.find("StartHTML:0000000105\r\n"), std::string::npos);
  EXPECT_NE(s.find("EndHTML:0000000172\r\n"), std::string::npos);
  EXPECT_NE(s.find("StartFragment:0000000137\r\n"), std::string::npos);
  EXPECT_NE(s.find("EndFragment:0000000140\r\n"), std::string::npos);
  // Offset 137 indexes the string directly, showing the offsets are byte positions in the block.
  EXPECT_EQ(s.substr(137, 3), "abc");
}

// Unlike cf_html_fragment, cf_html_markup returns an empty fragment as "" rather than nullopt.
TEST(HtmlBlock, FragmentComesBackOut) {
  for (std::string fragment : {"", "<b>x</b>", "<p>caf\xC3\xA9 \xF0\x9F\x98\x80</p>"}) {
    auto back = cf_html_markup(cf_html_block(fragment));
    ASSERT_TRUE(back) << fragment;
    EXPECT_EQ(*back, fragment);
  }
}

TEST(HtmlBlock, InvalidHeadersGiveNoFragment) {
  const char* cases[] = {
      "Version:0.9\r\nStartFragment:0000000050\r\nEndFragment:0000000040\r\n",  // end before start
      "Version:0.9\r\nStartFragment:0000000010\r\nEndFragment:0000009999\r\n",  // beyond the block
      "Version:0.9\r\nStartFragment:-1\r\nEndFragment:0000000003\r\n",
      "no header at all",
  };
  for (const char* c : cases) EXPECT_FALSE(cf_html_markup(bytes(c))) << c;
}

// Without fragment fields, the StartHTML and EndHTML range 50 to 53 supplies the markup.
TEST(HtmlBlock, FallsBackToHtmlOffsets) {
  std::string head = "StartHTML:0000000050\r\nEndHTML:0000000053\r\n";
  head.resize(50, ' ');
  auto f = cf_html_markup(bytes(head + "xyz"));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, "xyz");
}


}  // namespace
}  // namespace tessary
