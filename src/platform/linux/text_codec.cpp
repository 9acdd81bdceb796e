/*
 * Converts X11 text targets: Latin-1 and UTF-8 to each other, and either one into a little-endian
 * UTF-16 block that ends in a zero unit. For UTF-8, measure_utf8 runs first, so the bound check
 * and the exact block size come before anything is allocated; a second pass then writes the units
 * through put_unit.
 */
#include "platform/linux/text_codec.h"

#include "base/text.h"

namespace tessary::x11 {
namespace {

// The bytes the code point takes in UTF-8; for example U+00E9 gives 2 and U+1F600 gives 4.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct Measure {
  std::size_t utf8 = 0;
  std::size_t units = 0;  // UTF-16
};

// Each ASCII byte is counted directly; any other lead lets next_utf8 advance i, and the code point
// it returns is what gets counted.
Measure measure_utf8(std::string_view s) {
  Measure m;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      ++m.utf8;
      ++m.units;
      continue;
    }
    const char32_t c = next_utf8(s, i);
    m.utf8 += utf8_length(c);
    // Code points past U+FFFF need a surrogate pair, so two units.
    m.units += c > 0xFFFF ? 2 : 1;
  }
  return m;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes the unit low byte first and returns the position just after it.
std::uint8_t* put_unit(std::uint8_t* p, char16_t u) {
  *p++ = static_cast<std::uint8_t>(u & 0xFF);
  *p++ = static_cast<std::uint8_t>(u >> 8);
  return p;
}

}  // namespace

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

std::size_t sanitized_utf8_size(std::string_view text) { return measure_utf8(text).utf8; }

std::optional<Bytes> text_block_from_utf8(std::span<const std::uint8_t> bytes, std::size_t max_utf8) {
  const std::string_view s = as_text(bytes);
  const Measure m = measure_utf8(s);
  if (m.utf8 > max_utf8) return std::nullopt;
  // One unit more than measured, for the terminating zero, at two bytes per unit.
  Bytes block((m.units + 1) * 2);
  std::uint8_t* p = block.data();
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      p = put_unit(p, static_cast<unsigned char>(s[i++]));
      continue;
    }
    const char32_t c = next_utf8(s, i);
    if (c > 0xFFFF) {
      // For U+1F600: 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and
      // the low unit is 0xDC00 + 0x200 = 0xDE00.
      p = put_unit(p, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      p = put_unit(p, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      p = put_unit(p, static_cast<char16_t>(c));
    }
  }
  put_unit(p, 0);
  return block;
}

std::optional<Bytes> text_block_from_latin1(std::span<const std::uint8_t> bytes, std::size_t max_utf8) {
  std::size_t utf8 = bytes.size();
  // Each byte from 0x80 up takes two bytes in UTF-8, and its top bit adds the second one: 0xE9
  // counts 2 and 'a' counts 1.
  for (std::uint8_t b : bytes) utf8 += b >> 7;
  if (utf8 > max_utf8) return std::nullopt;
  Bytes block((bytes.size() + 1) * 2);
  std::uint8_t* p = block.data();
  for (std::uint8_t b : bytes) p = put_unit(p, b);
  put_unit(p, 0);
  return block;
}

}  // namespace tessary::x11
