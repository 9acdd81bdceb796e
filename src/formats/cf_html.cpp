/*
 * Reads and writes the clipboard's HTML block: a header of "Key:number" lines giving byte offsets
 * into the whole block, then the markup. Reading scans only the first bytes before any 0 byte for
 * StartFragment and EndFragment (falling back to StartHTML and EndHTML), checks the range against
 * the length up to the first 0 byte, and returns that slice as valid UTF-8. Writing formats the
 * header twice: first with zeros to learn its length, then with the real offsets, which works
 * because every number is padded to ten digits.
 */
#include "formats/cf_html.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/text.h"

namespace tessary {
namespace {

// Only this many leading bytes are searched for header lines; a key that appears later is not
// found.
constexpr std::size_t kHeaderScanLimit = 256;
constexpr std::string_view kPrefix = "<html><body><!--StartFragment-->";
constexpr std::string_view kSuffix = "<!--EndFragment--></body></html>";

// Accepts one optional "+" and then only ASCII digits; an empty text, any other character, or a
// value past the uint64 maximum gives absent.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying, so value * 10 + digit never wraps: at value
    // 1844674407370955161, digit 5 passes (giving the maximum) and digit 6 is rejected.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Each number is padded to ten digits, so the header's length does not depend on the values while
// they fit in ten digits.
std::string format_header(std::uint64_t start_html, std::uint64_t end_html,
                          std::uint64_t start_fragment, std::uint64_t end_fragment) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf,
                              "Version:0.9\r\nStartHTML:%010llu\r\nEndHTML:%010llu\r\n"
                              "StartFragment:%010llu\r\nEndFragment:%010llu\r\n",
                              static_cast<unsigned long long>(start_html),
                              static_cast<unsigned long long>(end_html),
                              static_cast<unsigned long long>(start_fragment),
                              static_cast<unsigned long long>(end_fragment));
  // n is the length snprintf produced; with ten-digit numbers the header is 105 bytes, well inside
  // the buffer.
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

// Keys match case-sensitively at the start of a line only. A matching line whose value does not
// parse is skipped, and later lines are still tried, so the first parsable one wins.
std::optional<std::uint64_t> parse_cf_html_offset(std::string_view header, std::string_view key) {
  while (!header.empty()) {
    const auto lf = header.find('\n');
    std::string_view line = header.substr(0, lf);
    header.remove_prefix(lf == std::string_view::npos ? header.size() : lf + 1);
    // Only lines that ended in '\n' lose a trailing '\r'.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, key.size()) != key) continue;
    if (auto value = parse_unsigned(trim_unicode_space(line.substr(key.size())))) return value;
  }
  return std::nullopt;
}

std::optional<std::string> cf_html_markup(std::span<const std::uint8_t> block) {
  // n is the length up to the first 0 byte, or the whole block when there is none; because offsets
  // beyond n are rejected, the slice never takes in the terminator or anything after it.
  const auto nul = std::find(block.begin(), block.end(), std::uint8_t{0});
  const auto n = static_cast<std::uint64_t>(nul - block.begin());
  const auto header_bytes = block.first(std::min<std::size_t>(n, kHeaderScanLimit));
  const std::string header =
      sanitize_utf8(std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));

  // Each bound falls back on its own, so a header with StartFragment but only EndHTML mixes the
  // two.
  auto start = parse_cf_html_offset(header, "StartFragment:");
  if (!start) start = parse_cf_html_offset(header, "StartHTML:");
  auto end = parse_cf_html_offset(header, "EndFragment:");
  if (!end) end = parse_cf_html_offset(header, "EndHTML:");
  // Equal bounds are a valid range and give an empty string, not absent.
  if (!start || !end || *start > *end || *end > n) return std::nullopt;

  const auto fragment_bytes = block.subspan(*start, *end - *start);
  return sanitize_utf8(
      std::string_view(reinterpret_cast<const char*>(fragment_bytes.data()), fragment_bytes.size()));
}

// Blankness is whatever is_blank decides; a block with no valid range stays absent as before.
std::optional<std::string> cf_html_fragment(std::span<const std::uint8_t> block) {
  auto fragment = cf_html_markup(block);
  if (fragment && is_blank(*fragment)) return std::nullopt;
  return fragment;
}

// For the fragment "hi": the header is 105 bytes, and the prefix and suffix are 32 bytes each, so
// StartHTML 105, StartFragment 137, EndFragment 139, EndHTML 171, and the block is 172 bytes with
// its 0.
std::vector<std::uint8_t> cf_html_block(std::string_view fragment) {
  // The all-zero header has the real header's length only while every offset fits in ten digits.
  const std::uint64_t header_len = format_header(0, 0, 0, 0).size();
  const std::uint64_t start_html = header_len;
  const std::uint64_t start_fragment = header_len + kPrefix.size();
  const std::uint64_t end_fragment = start_fragment + fragment.size();
  const std::uint64_t end_html = end_fragment + kSuffix.size();
  const std::string header = format_header(start_html, end_html, start_fragment, end_fragment);

  // One allocation: large fragments are common and fresh memory is slow.
  std::vector<std::uint8_t> block;
  // end_html counts every byte before the terminator; the extra byte is the 0 pushed last.
  block.reserve(end_html + 1);
  for (std::string_view part : {std::string_view(header), kPrefix, fragment, kSuffix}) {
    block.insert(block.end(), part.begin(), part.end());
  }
  // The terminator lies at EndHTML, outside every offset range, so readers stop at it.
  block.push_back(0);
  return block;
}

}  // namespace tessary
