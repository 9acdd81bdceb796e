#include "platform/linux/html_block.h"

#include "base/text.h"
#include "formats/cf_html.h"

namespace tessary::x11 {

Bytes html_block_from_target(std::span<const std::uint8_t> bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool plain = s.size() < 2 || !((s[0] == '\xFF' && s[1] == '\xFE') || (s[0] == '\xFE' && s[1] == '\xFF'));
  if (plain && s.substr(0, 3) != "\xEF\xBB\xBF") {
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    if (is_valid_utf8(s)) return cf_html_block(s);
  }
  return cf_html_block(decode_html_target(bytes));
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
