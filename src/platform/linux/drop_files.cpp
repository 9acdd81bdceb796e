/*
 * Builds and reads the DROPFILES block: a 20-byte little-endian header whose first word is the
 * offset of the path list and whose word at byte 16 marks UTF-16, then the paths, each ending in a
 * 0, with one more 0 closing the list.
 */
#include "platform/linux/drop_files.h"

#include "base/text.h"

namespace tessary::x11 {
namespace {

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

Bytes drop_files_from_paths(const std::vector<std::string>& paths) {
  // The 20 at the start is the list offset, and the 1 at byte 16 marks the paths as wide.
  Bytes out = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  for (const auto& p : paths) {
    Bytes units = utf8_to_utf16_block(p);
    out.insert(out.end(), units.begin(), units.end());
  }
  // The list's closing 0 unit; with no paths the block is just the header and this unit.
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::vector<std::string> paths_from_drop_files(std::span<const std::uint8_t> block) {
  std::vector<std::string> out;
  if (block.size() < 20) return out;
  std::size_t pos = u32(block, 0);
  bool wide = u32(block, 16) != 0;
  // An offset that points inside the header or past the end makes the block count as malformed.
  if (pos < 20 || pos > block.size()) return out;
  if (wide) {
    std::u16string current;
    for (; pos + 1 < block.size(); pos += 2) {
      char16_t u = static_cast<char16_t>(block[pos] | (block[pos + 1] << 8));
      if (u != 0) {
        current.push_back(u);
        continue;
      }
      // A path cut off by the end of the block, with no 0 after it, is not returned.
      if (current.empty()) break;  // the list's closing 0 unit
      out.push_back(utf16_to_utf8(current));
      current.clear();
    }
    return out;
  }
  std::string current;
  for (; pos < block.size(); ++pos) {
    if (block[pos] != 0) {
      current.push_back(static_cast<char>(block[pos]));
      continue;
    }
    if (current.empty()) break;
    out.push_back(sanitize_utf8(current));
    current.clear();
  }
  return out;
}

}  // namespace tessary::x11
