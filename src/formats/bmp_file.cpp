/*
 * Converts between clipboard bitmaps and BMP files. dib_pixel_offset finds where the pixels start
 * by adding the header size, any separate bit-field masks and the colour table. bmp_file_header
 * and bmp_file_from_dib use that offset to put the 14-byte file header in front. dib_from_bmp_file
 * uses it to strip that header and any gap before the pixels.
 */
#include "formats/bmp_file.h"

#include <algorithm>
#include <limits>

namespace tessary {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

Result<std::uint64_t> dib_pixel_offset(std::span<const std::uint8_t> dib) {
  if (dib.size() < 4) return error("clipboard image data is too short");
  const std::uint32_t header_size = get_u32(dib, 0);
  // The header must be at least the 12-byte core header and must fit in the data. The core branch
  // reads bytes 10 and 11 and the other branch reads up to byte 35, all inside it.
  if (header_size < kCoreHeaderSize || header_size > dib.size()) {
    return error("clipboard image data has a bad header size");
  }
  std::uint64_t pixels_at = header_size;
  if (header_size == kCoreHeaderSize) {
    const std::uint16_t bits = get_u16(dib, 10);
    // Core headers use three-byte palette entries, so 8 bits per pixel gives 3 << 8 = 768 bytes
    // and the pixels start at 12 + 768 = 780.
    if (bits <= 8) pixels_at += 3ull << bits;
  } else {
    if (header_size < kInfoHeaderSize) return error("clipboard image data has a bad header size");
    const std::uint16_t bits = get_u16(dib, 14);
    const std::uint32_t compression = get_u32(dib, 16);
    const std::uint32_t colours_used = get_u32(dib, 32);
    // Only a plain 40-byte header keeps its masks outside: three 4-byte masks for bit fields, four
    // with alpha. Larger headers hold them inside.
    if (header_size == kInfoHeaderSize && compression == kBiBitfields) pixels_at += 12;
    if (header_size == kInfoHeaderSize && compression == kBiAlphaBitfields) pixels_at += 16;
    // An explicit colour count wins; otherwise 8 bits or fewer imply 4 << bits bytes, so 4 bits
    // gives 64.
    if (colours_used != 0) {
      pixels_at += 4ull * colours_used;
    } else if (bits <= 8) {
      pixels_at += 4ull << bits;
    }
  }
  if (pixels_at > dib.size()) return error("clipboard image data is truncated");
  return pixels_at;
}

Result<std::array<std::uint8_t, 14>> bmp_file_header(std::span<const std::uint8_t> dib) {
  auto pixels_at = dib_pixel_offset(dib);
  if (!pixels_at) return error(pixels_at.error());
  // The file size covers the file header and the whole DIB; a 128-byte DIB gives 142.
  const std::uint64_t file_size = kFileHeaderSize + dib.size();
  if (file_size > std::numeric_limits<std::uint32_t>::max()) {
    return error("clipboard image data is too large");
  }
  std::array<std::uint8_t, 14> header{};
  header[0] = 'B';
  header[1] = 'M';
  put_u32(&header[2], static_cast<std::uint32_t>(file_size));
  // The pixel offset counts from the file's start, and bytes 6 to 9 stay zero from the
  // value-initialised array.
  put_u32(&header[10], static_cast<std::uint32_t>(kFileHeaderSize + *pixels_at));
  return header;
}

Result<std::vector<std::uint8_t>> bmp_file_from_dib(std::span<const std::uint8_t> dib) {
  auto header = bmp_file_header(dib);
  if (!header) return error(header.error());
  std::vector<std::uint8_t> file;
  file.reserve(header->size() + dib.size());
  file.insert(file.end(), header->begin(), header->end());
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

std::optional<std::vector<std::uint8_t>> dib_from_bmp_file(std::span<const std::uint8_t> bmp) {
  // A file needs the file header, at least a core header and the "BM" signature.
  if (bmp.size() < kFileHeaderSize + kCoreHeaderSize || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
  const std::span<const std::uint8_t> dib = bmp.subspan(kFileHeaderSize);
  const auto expected = dib_pixel_offset(dib);
  const std::uint64_t declared = get_u32(bmp, 10);
  // The declared pixel offset may not point into the headers or colour table, nor past the end of
  // the file.
  if (!expected || declared < kFileHeaderSize + *expected || declared > bmp.size()) return std::nullopt;
  // A file may leave a gap before its pixels; a DIB has none.
  std::vector<std::uint8_t> out(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(*expected));
  // Pixels run from the declared offset to the end; a declared 70 with a 40-byte header and no
  // palette drops a 16-byte gap.
  out.insert(out.end(), bmp.begin() + static_cast<std::ptrdiff_t>(declared), bmp.end());
  return out;
}

}  // namespace tessary
