#include "platform/linux/text_codec.h"

#include "base/text.h"

namespace tessary::x11 {

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

Bytes utf8_to_latin1(std::string_view text) {
  Bytes out;
  out.reserve(text.size());
  for (char16_t u : utf8_to_utf16(text)) {
    // A surrogate pair gives two '?', one per unit; close enough for a lossy form.
    out.push_back(u <= 0xFF ? static_cast<std::uint8_t>(u) : static_cast<std::uint8_t>('?'));
  }
  return out;
}

}  // namespace tessary::x11
