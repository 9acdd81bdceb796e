#pragma once
// UTF-16 little-endian byte blocks as the clipboard holds them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The units of a block; an odd last byte is ignored.
std::u16string utf16le_units(std::span<const std::uint8_t> bytes);
// Appends the units and, when asked, one 0 unit.
void append_utf16le(std::vector<std::uint8_t>& out, std::u16string_view units);

// The Unicode text block: its text up to the first 0 unit, as UTF-8; an odd
// last byte is ignored.
std::string utf16_block_text(std::span<const std::uint8_t> block);
// The block for a text: its units and one 0 unit.
std::vector<std::uint8_t> utf16_block(std::string_view text);

}  // namespace tessary
