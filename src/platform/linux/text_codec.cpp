#include "platform/linux/text_codec.h"

#include "base/text.h"

namespace tessary::x11 {

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) append_utf8(out, b);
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
