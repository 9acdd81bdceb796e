#include "platform/linux/html_block.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace tessary::x11 {
namespace {

constexpr std::string_view kPrefix = "<html><body><!--StartFragment-->";
constexpr std::string_view kSuffix = "<!--EndFragment--></body></html>";

std::string header(std::size_t start_html, std::size_t end_html, std::size_t start_fragment,
                   std::size_t end_fragment) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                start_html, end_html, start_fragment, end_fragment);
  return buf;
}

// The first line starting with `key` whose rest is a plain decimal number.
std::optional<std::size_t> field(std::string_view head, std::string_view key) {
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t eol = head.find('\n', pos);
    std::string_view line = head.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? head.size() : eol + 1;
    if (line.substr(0, key.size()) != key) continue;
    std::string_view rest = line.substr(key.size());
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.remove_suffix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 18) continue;
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    return static_cast<std::size_t>(std::stoull(std::string(rest)));
  }
  return std::nullopt;
}

}  // namespace

Bytes html_block_from_fragment(std::string_view fragment) {
  const std::size_t head = header(0, 0, 0, 0).size();
  const std::size_t start_fragment = head + kPrefix.size();
  const std::size_t end_fragment = start_fragment + fragment.size();
  const std::size_t end_html = end_fragment + kSuffix.size();
  const std::string top = header(head, end_html, start_fragment, end_fragment);
  // One allocation: large fragments are common and fresh memory is slow.
  Bytes out;
  out.reserve(end_html + 1);
  out.insert(out.end(), top.begin(), top.end());
  out.insert(out.end(), kPrefix.begin(), kPrefix.end());
  out.insert(out.end(), fragment.begin(), fragment.end());
  out.insert(out.end(), kSuffix.begin(), kSuffix.end());
  out.push_back(0);
  return out;
}

Bytes html_block_from_target(std::span<const std::uint8_t> bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool plain = s.size() < 2 || !((s[0] == '\xFF' && s[1] == '\xFE') || (s[0] == '\xFE' && s[1] == '\xFF'));
  if (plain && s.substr(0, 3) != "\xEF\xBB\xBF") {
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    if (is_valid_utf8(s)) return html_block_from_fragment(s);
  }
  return html_block_from_fragment(decode_html_target(bytes));
}

std::optional<std::string> fragment_from_html_block(std::span<const std::uint8_t> block) {
  std::size_t n = std::find(block.begin(), block.end(), 0) - block.begin();
  std::string_view text(reinterpret_cast<const char*>(block.data()), n);
  std::string_view head = text.substr(0, std::min<std::size_t>(n, 256));
  auto start = field(head, "StartFragment:");
  if (!start) start = field(head, "StartHTML:");
  auto end = field(head, "EndFragment:");
  if (!end) end = field(head, "EndHTML:");
  if (!start || !end || *start > *end || *end > n) return std::nullopt;
  return sanitize_utf8(text.substr(*start, *end - *start));
}

std::string decode_html_target(std::span<const std::uint8_t> bytes) {
  auto utf16 = [&](bool little) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(little ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8))
                             : static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    }
    return utf16_to_utf8(units);
  };
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(true);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(false);
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  // A trailing 0 some programs add is no part of the markup.
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  return sanitize_utf8(s);
}

}  // namespace tessary::x11
