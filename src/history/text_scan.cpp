/*
 * Walks UTF-8 text a machine word at a time. utf8_cut_after counts character starts eight bytes at
 * once until a word could hold the cut, then finishes byte by byte. is_valid_utf8_fast skips whole
 * ASCII words and checks each multi-byte sequence byte by byte. The word tests come out the same
 * in either byte order, since each keeps only bits that stay inside their own byte.
 */
#include "history/text_scan.h"

#include <cstdint>
#include <cstring>


namespace tessary {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

std::uint64_t load(const char* p) {
  std::uint64_t w;
  // memcpy reads the eight bytes at any alignment without breaking aliasing rules.
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace

std::size_t utf8_cut_after(std::string_view text, std::size_t chars) {
  // Every character takes at least one byte, so text no longer in bytes than `chars` cannot reach
  // character `chars` + 1.
  if (text.size() <= chars) return std::string_view::npos;
  std::size_t count = 0, i = 0;
  // Whole words while they cannot hold the cut.
  while (i + 8 <= text.size()) {
    const std::uint64_t w = load(text.data() + i);
    // A flag for each continuation byte (10xxxxxx): the shift moves bit 6 onto bit 7, so only
    // bytes with the high bit set and bit 6 clear keep their flag.
    const std::uint64_t continuation = w & ~(w << 1) & kHighs;
    // Each flag is one high bit: gather them into the top byte to count them.
    const std::size_t starts = 8 - static_cast<std::size_t>(((continuation >> 7) * kOnes) >> 56);
    if (count + starts > chars) break;
    count += starts;
    i += 8;
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Example: "héllo" with chars 2 is under eight bytes, so all of it goes here. h and the lead
    // of é make count 1 and 2, the continuation at offset 2 is skipped, and l at offset 3 returns
    // 3.
    if (count == chars) return i;
    ++count;
  }
  return std::string_view::npos;
}

bool is_valid_utf8_fast(std::string_view in) {
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n && (load(in.data() + i) & kHighs) == 0) i += 8;
    if (i == n) break;
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;  // overlong
      if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;  // overlong
      if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // The lead plus `need` continuations must all lie before n, so n - i must be at least need +
    // 1.
    if (n - i <= need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(in[i + k]);
      if (b < lo || b > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

}  // namespace tessary
