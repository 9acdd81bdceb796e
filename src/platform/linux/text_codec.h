#pragma once
// Clipboard text between the Windows shape (UTF-16LE units and a 0 unit)
// and the X11 targets (UTF-8, or Latin-1 for STRING).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary::x11 {

using Bytes = std::vector<std::uint8_t>;

// Up to the first 0 unit; an odd last byte is ignored.
std::string utf16_block_to_utf8(std::span<const std::uint8_t> block);
// The units and one 0 unit.
Bytes utf8_to_utf16_block(std::string_view text);

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);
// Characters above U+00FF become '?'.
Bytes utf8_to_latin1(std::string_view text);

}  // namespace tessary::x11
