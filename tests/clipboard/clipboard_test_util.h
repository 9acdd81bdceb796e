#pragma once
// Byte helpers for clipboard tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/utf16_bytes.h"

namespace tessary::testing_util {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// UTF-16LE units, with no terminator added.
inline Bytes utf16(std::u16string_view units) {
  Bytes out;
  append_utf16le(out, units);
  return out;
}

}  // namespace tessary::testing_util
