/*
 * Builds and reads the file-drop block: a 20-byte little-endian header of five 32-bit fields, then
 * a list of NUL-ended paths closed by one more NUL. Writing always produces the wide form, with
 * the list directly after the header. Reading follows the header's offset and wide flag, so blocks
 * from other writers, with a gap before the list or narrow paths, read too.
 */
#include "formats/drop_files.h"

#include <algorithm>

#include "base/text.h"
#include "formats/utf16_bytes.h"

namespace tessary {
namespace {

// Five 32-bit fields: the list offset, two point coordinates, the non-client flag and the wide
// flag.
constexpr std::uint32_t kHeaderSize = 20;

// Least significant byte first.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  // The top byte is widened before the shift by 24 so the result does not depend on int's range.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::vector<std::uint8_t> drop_files_block(const std::vector<std::string>& paths) {
  std::vector<std::uint8_t> block;
  put_u32(block, kHeaderSize);  // pFiles
  put_u32(block, 0);            // pt.x
  put_u32(block, 0);            // pt.y
  put_u32(block, 0);            // fNC
  put_u32(block, 1);            // fWide
  for (const auto& path : paths) {
    // Each path ends in one 0 unit; the 0 unit after the loop makes the closing double NUL, so an
    // empty path list is the header and a single 0 unit.
    append_utf16le(block, utf8_to_utf16(path));
    append_utf16le(block, std::u16string_view(u"\0", 1));
  }
  append_utf16le(block, std::u16string_view(u"\0", 1));
  return block;
}

std::vector<std::string> drop_files_paths(std::span<const std::uint8_t> block) {
  std::vector<std::string> paths;
  if (block.size() < kHeaderSize) return paths;
  const std::uint32_t offset = get_u32(block, 0);
  // fWide is the fifth field, at byte 16; any nonzero value means UTF-16.
  const bool wide = get_u32(block, 16) != 0;
  // A list that starts inside the header is no list.
  if (offset < kHeaderSize || offset > block.size()) return paths;
  // An offset equal to the block size gives an empty list and so no paths.
  auto list = block.subspan(offset);

  if (wide) {
    // An odd last byte of the list is dropped.
    const std::u16string units = utf16le_units(list);
    std::size_t pos = 0;
    while (pos < units.size() && units[pos] != u'\0') {
      // A list without its closing 0 still yields its last path, ending at the block's end: the
      // units "a\0b" give "a" and "b".
      const auto end = std::min(units.find(u'\0', pos), units.size());
      paths.push_back(utf16_to_utf8(std::u16string_view(units).substr(pos, end - pos)));
      // When no 0 follows, pos passes the end and the loop stops.
      pos = end + 1;
    }
    return paths;
  }
  // Narrow paths are taken as UTF-8, the encoding of paths on this system.
  std::string_view chars(reinterpret_cast<const char*>(list.data()), list.size());
  std::size_t pos = 0;
  while (pos < chars.size() && chars[pos] != '\0') {
    const auto end = std::min(chars.find('\0', pos), chars.size());
    // Each narrow path is passed through sanitize_utf8 before it is kept.
    paths.push_back(sanitize_utf8(chars.substr(pos, end - pos)));
    pos = end + 1;
  }
  return paths;
}

}  // namespace tessary
