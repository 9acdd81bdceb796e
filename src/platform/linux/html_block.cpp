/*
 * Converts text/html targets into UTF-8 and into the HTML block, or measures their UTF-8 size.
 * markup_of first finds the encoding from a byte-order mark. UTF-16 is then turned into UTF-8,
 * while UTF-8 is checked and, where invalid, sanitized.
 */
#include "platform/linux/html_block.h"

#include "base/text.h"
#include "formats/cf_html.h"

namespace tessary::x11 {
namespace {

enum class Encoding { utf8, utf16le, utf16be };

struct Markup {
  Encoding encoding;
  // Past the byte-order mark; UTF-8 also without the trailing 0s.
  std::span<const std::uint8_t> bytes;
};

Markup markup_of(std::span<const std::uint8_t> bytes) {
  // UTF-16 keeps its trailing 0 bytes: there they are parts of units, not padding.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return {Encoding::utf16le, bytes.subspan(2)};
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return {Encoding::utf16be, bytes.subspan(2)};
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  // A trailing 0 some programs add is no part of the markup.
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  return {Encoding::utf8, bytes};
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// UTF-16 markup: its unit `i`; an odd last byte is no unit.
std::size_t unit_count(const Markup& m) { return m.bytes.size() / 2; }
char16_t unit(const Markup& m, std::size_t i) {
  const std::uint8_t a = m.bytes[2 * i], b = m.bytes[2 * i + 1];
  // For example, the bytes 0x3C 0x00 give '<' in little-endian order and U+3C00 in big-endian
  // order.
  return m.encoding == Encoding::utf16le ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
}

std::u16string units_of(const Markup& m) {
  std::u16string units(unit_count(m), u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = unit(m, i);
  return units;
}

// The UTF-8 size of the units, each unpaired surrogate as U+FFFD.
std::size_t utf8_size_of_units(const Markup& m) {
  const std::size_t n = unit_count(m);
  // For example, 0x00E9 counts 2, the pair D83D DE00 counts 4, and a lone D800 counts 3, the size
  // of U+FFFD.
  auto low_surrogate = [&](std::size_t i) { return i < n && unit(m, i) >= 0xDC00 && unit(m, i) <= 0xDFFF; };
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = unit(m, i);
    if (u < 0x80) {
      size += 1;
    } else if (u < 0x800) {
      size += 2;
    } else if (u >= 0xD800 && u <= 0xDBFF && low_surrogate(i + 1)) {
      size += 4;
      ++i;
    } else {
      size += 3;
    }
  }
  return size;
}

}  // namespace

Bytes html_block_from_target(std::span<const std::uint8_t> bytes) {
  const Markup m = markup_of(bytes);
  // Valid UTF-8 is wrapped straight from the received bytes. Anything else goes through
  // decode_html_target, which reads the bytes again from the start.
  if (m.encoding == Encoding::utf8 && is_valid_utf8(as_text(m.bytes))) return cf_html_block(as_text(m.bytes));
  return cf_html_block(decode_html_target(bytes));
}

std::string decode_html_target(std::span<const std::uint8_t> bytes) {
  const Markup m = markup_of(bytes);
  if (m.encoding != Encoding::utf8) return utf16_to_utf8(units_of(m));
  return sanitize_utf8(as_text(m.bytes));
}

// Used to check the size against a bound before any copy is made.
std::size_t decoded_html_size(std::span<const std::uint8_t> bytes) {
  const Markup m = markup_of(bytes);
  if (m.encoding != Encoding::utf8) return utf8_size_of_units(m);
  return sanitized_utf8_size(as_text(m.bytes));
}

}  // namespace tessary::x11
