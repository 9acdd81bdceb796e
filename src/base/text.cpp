/*
 * Converts between UTF-8, UTF-16 and code points, replacing bad input with U+FFFD. It also trims
 * Unicode spaces, compares ASCII case-insensitively and escapes JSON strings. Every UTF-8 reader
 * relies on decode_one, which applies the strict byte ranges.
 */
#include "base/text.h"

#include <cstring>

namespace tessary {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `i`; returns the length consumed (the maximal invalid
// subpart on error, at least 1) and sets `ok`.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& c, bool& ok) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  ok = false;
  if (b0 < 0x80) {
    c = b0;
    ok = true;
    return 1;
  }
  std::size_t need;
  // lo and hi bound only the first continuation byte. E0 needs A0 or above, which rules out
  // overlong forms. ED stops at 9F, which rules out surrogates. F0 needs 90 or above. F4 stops at
  // 8F, which caps the result at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 or above cost one byte each.
    return 1;
  }
  std::size_t j = 1;
  for (; j <= need; ++j) {
    // On error it returns the bytes consumed so far. For example, "E2 41" consumes only E2, so 41
    // is read on the next call.
    if (i + j >= s.size()) return j;
    const auto b = static_cast<unsigned char>(s[i + j]);
    if (b < lo || b > hi) return j;
    lo = 0x80;
    hi = 0xBF;
    // For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  ok = true;
  return j;
}

}  // namespace

// The length is chosen from the code point. For example, U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf16_to_utf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        u = 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        // A lone high or low surrogate becomes U+FFFD.
        u = kReplacement;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      u = kReplacement;
    }
    append_utf8(out, u);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    char32_t c;
    bool ok;
    i += decode_one(in, i, c, ok);
    if (!ok) c = kReplacement;
    // A code point above the BMP is split back into a surrogate pair.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string sanitize_utf8(std::string_view in) {
  // Valid input is copied in a single step.
  if (is_valid_utf8(in)) return std::string(in);
  std::string out;
  out.reserve(in.size() + 8);
  for (std::size_t i = 0; i < in.size();) {
    char32_t c;
    bool ok;
    const std::size_t n = decode_one(in, i, c, ok);
    if (ok) {
      // Valid sequences are copied as they are. Each maximal invalid subpart becomes one
      // three-byte U+FFFD.
      out.append(in.substr(i, n));
    } else {
      append_utf8(out, kReplacement);
    }
    i += n;
  }
  return out;
}

char32_t next_utf8(std::string_view s, std::size_t& i) {
  char32_t c;
  bool ok;
  i += decode_one(s, i, c, ok);
  return ok ? c : kReplacement;
}

bool is_valid_utf8(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    // Plain ASCII skips decoding.
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    bool ok;
    i += decode_one(in, i, c, ok);
    if (!ok) return false;
  }
  return true;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view in) {
  std::size_t begin = 0;
  while (begin < in.size()) {
    char32_t c;
    bool ok;
    const std::size_t n = decode_one(in, begin, c, ok);
    if (!ok || !is_unicode_space(c)) break;
    begin += n;
  }
  std::size_t end = begin;
  // end follows the last character that is not a space. Invalid bytes count as non-space, so they
  // are kept.
  for (std::size_t i = begin; i < in.size();) {
    char32_t c;
    bool ok;
    const std::size_t n = decode_one(in, i, c, ok);
    i += n;
    if (!ok || !is_unicode_space(c)) end = i;
  }
  return in.substr(begin, end - begin);
}

// Empty and all-space strings are both blank.
bool is_blank(std::string_view utf8) { return trim_unicode_space(utf8).empty(); }

std::string ascii_lowercase(std::string_view in) {
  std::string out(in);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

namespace {

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// High bit set in each byte of `w` that is below 0x20, a quotation mark or a
// reverse solidus. Bytes of 0x80 and above never match.
std::uint64_t json_special_bytes(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t low7 = w & ~kHighs;
  // Adding 0x60 to a 7-bit byte sets its high bit exactly when the byte is 0x20 or above, so the
  // XOR leaves it set only below 0x20.
  const std::uint64_t below_space = (low7 + (kOnes * (0x80 - 0x20))) ^ kHighs;
  // The XOR gives zero only for a quote. Adding 0x7F sets the high bit of every nonzero byte, and
  // the XOR flips that. Masking to 7 bits first keeps carries from crossing between bytes.
  const std::uint64_t quote = ((low7 ^ (kOnes * '"')) + (kOnes * 0x7F)) ^ kHighs;
  const std::uint64_t backslash = ((low7 ^ (kOnes * '\\')) + (kOnes * 0x7F)) ^ kHighs;
  // ~w drops bytes whose own high bit is set.
  return (below_space | quote | backslash) & ~w & kHighs;
}

}  // namespace

// Writing the history's JSON runs this over every clip's text: runs that
// need no escape are passed over eight bytes at a time.
void append_json_string(std::string& out, std::string_view in) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // run marks the first byte not yet copied.
  std::size_t run = 0, i = 0;
  for (;;) {
    while (i + 8 <= in.size() && json_special_bytes(load_word(in.data() + i)) == 0) i += 8;
    while (i < in.size()) {
      const auto c = static_cast<unsigned char>(in[i]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++i;
    }
    out.append(in.data() + run, i - run);
    if (i == in.size()) break;
    const auto c = static_cast<unsigned char>(in[i]);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    run = ++i;
  }
  out.push_back('"');
}

// Lines are joined with no trailing newline; an empty vector gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return text;
}

}  // namespace tessary
