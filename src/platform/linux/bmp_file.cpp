/*
 * Converts between DIB bytes and BMP files by adding or removing the 14-byte file header. The
 * header's only computed fields are the total size and the offset of the pixels. pixel_offset()
 * works out that offset from the bitmap header, and the other functions give no result when it
 * fails or when the sizes do not fit.
 */
#include "platform/linux/bmp_file.h"

#include <algorithm>

namespace tessary::x11 {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// Little-endian, as are the BMP header fields; callers make sure bytes at through at+3 exist.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Where the pixels start in a DIB: after the header, the masks that follow
// a plain info header, and the colour table.
std::optional<std::uint64_t> pixel_offset(std::span<const std::uint8_t> dib) {
  // At least a 40-byte info header must be present, and its declared size must fit in the buffer;
  // every field read below lies within those 40 bytes.
  if (dib.size() < 40) return std::nullopt;
  std::uint32_t header = u32(dib, 0);
  if (header < 40 || header > dib.size()) return std::nullopt;
  std::uint16_t bits = static_cast<std::uint16_t>(dib[14] | (dib[15] << 8));
  std::uint32_t compression = u32(dib, 16);
  std::uint32_t used = u32(dib, 32);
  std::uint64_t offset = header;
  // Only a plain 40-byte header is followed by separate masks: three of 4 bytes for compression 3,
  // four for compression 6. Larger headers hold the masks inside themselves.
  if (header == 40 && compression == kBitfields) offset += 12;
  if (header == 40 && compression == kAlphaBitfields) offset += 16;
  // Example: 8 bits per pixel, a 40-byte header and a colours-used count of 0 give 40 + 256 * 4 =
  // 1064. A 24-bit image has no table and stays at 40.
  std::uint64_t colours = used != 0 ? used : (bits <= 8 ? (1u << bits) : 0);
  return offset + colours * 4;
}

std::optional<std::array<std::uint8_t, 14>> bmp_file_header(std::span<const std::uint8_t> dib) {
  auto pixels = pixel_offset(dib);
  if (!pixels) return std::nullopt;
  std::uint64_t offset = kFileHeader + *pixels;
  std::uint64_t total = kFileHeader + dib.size();
  // For that example the offset is 14 + 1064 = 1078; the file size must also fit the header's
  // 32-bit field.
  if (offset > total || total > 0xFFFFFFFFull) return std::nullopt;
  Bytes head{'B', 'M'};
  put32(head, static_cast<std::uint32_t>(total));
  put32(head, 0);
  put32(head, static_cast<std::uint32_t>(offset));
  std::array<std::uint8_t, 14> out{};
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

std::optional<Bytes> bmp_file_from_dib(std::span<const std::uint8_t> dib) {
  auto header = bmp_file_header(dib);
  if (!header) return std::nullopt;
  Bytes out;
  out.reserve(header->size() + dib.size());
  out.insert(out.end(), header->begin(), header->end());
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::optional<Bytes> dib_from_bmp_file(std::span<const std::uint8_t> bmp) {
  // Too short for the file header plus a minimal info header, or no "BM" signature.
  if (bmp.size() < kFileHeader + 40 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
  std::span<const std::uint8_t> dib = bmp.subspan(kFileHeader);
  auto expected = pixel_offset(dib);
  std::uint64_t declared = u32(bmp, 10);
  // The declared pixel offset at byte 10 must not point into the headers or colour table, nor past
  // the end of the file.
  if (!expected || declared < kFileHeader + *expected || declared > bmp.size()) return std::nullopt;
  // A file may leave a gap before its pixels; a DIB has none.
  Bytes out(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(*expected));
  out.insert(out.end(), bmp.begin() + static_cast<std::ptrdiff_t>(declared), bmp.end());
  return out;
}

}  // namespace tessary::x11
