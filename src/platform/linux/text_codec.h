#pragma once
// X11 text targets: UTF-8, or Latin-1 for STRING. The Unicode text block
// they map to is formats/utf16_bytes.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary::x11 {

using Bytes = std::vector<std::uint8_t>;

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);
// Characters above U+00FF become '?'.
Bytes utf8_to_latin1(std::string_view text);

}  // namespace tessary::x11
