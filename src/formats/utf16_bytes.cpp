/*
 * Converts between UTF-16 little-endian bytes, as clipboard blocks hold them, and char16_t units
 * or UTF-8 text. The byte order comes from the shifts and masks, not from the host's order, and an
 * odd last byte never forms a unit.
 */
#include "formats/utf16_bytes.h"

#include <algorithm>

#include "base/text.h"

namespace tessary {

std::u16string utf16le_units(std::span<const std::uint8_t> bytes) {
  // size / 2 rounds down, which is how an odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return units;
}

void append_utf16le(std::vector<std::uint8_t>& out, std::u16string_view units) {
  // Blocks are built by many appends: growing to the exact size each time
  // would copy the block once per append.
  const std::size_t start = out.size();
  const std::size_t need = start + units.size() * 2;
  // Doubling the capacity keeps repeated appends from reallocating each time; resize then only
  // fills room already reserved.
  if (need > out.capacity()) out.reserve(std::max(need, out.capacity() * 2));
  // The new bytes are sized first and then written through p.
  out.resize(need);
  std::uint8_t* p = out.data() + start;
  for (char16_t u : units) {
    *p++ = static_cast<std::uint8_t>(u & 0xFF);
    *p++ = static_cast<std::uint8_t>(u >> 8);
  }
}

std::string utf16_block_text(std::span<const std::uint8_t> block) {
  std::u16string units;
  units.reserve(block.size() / 2);
  // i + 1 < size reads only whole pairs, so an odd last byte is skipped; a block with no 0 unit
  // yields all its text.
  for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
    const auto u = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return utf16_to_utf8(units);
}

std::vector<std::uint8_t> utf16_block(std::string_view text) {
  std::vector<std::uint8_t> block;
  append_utf16le(block, utf8_to_utf16(text));
  // The one 0 unit that ends the text block.
  append_utf16le(block, std::u16string_view(u"\0", 1));
  return block;
}

}  // namespace tessary
