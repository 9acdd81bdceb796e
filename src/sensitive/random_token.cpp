#include "sensitive/random_token.h"

#include <re2/re2.h>

#include <cmath>
#include <string>
#include <unordered_map>

#include "base/text.h"
#include "sensitive/patterns.h"

namespace tessary {
namespace {

template <typename Fn>
void for_each_char(std::string_view s, Fn fn) {
  for (std::size_t i = 0; i < s.size();) fn(next_utf8(s, i));
}

bool is_ascii_punct(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

}  // namespace

double shannon_entropy(std::string_view text) {
  std::unordered_map<char32_t, int> counts;
  int n = 0;
  for_each_char(text, [&](char32_t c) {
    ++counts[c];
    ++n;
  });
  double bits = 0;
  for (const auto& [c, k] : counts) {
    const double p = static_cast<double>(k) / n;
    bits -= p * std::log2(p);
  }
  return bits;
}

bool looks_like_random_token(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  // Long copies are the common case: settle the length before anything else.
  std::size_t n = 0;
  for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (n < 16 || n > 200) return false;
  bool has_space = false;
  bool lower = false, upper = false, digit = false, punct = false;
  for_each_char(t, [&](char32_t c) {
    has_space = has_space || is_unicode_space(c);
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
    digit = digit || (c >= '0' && c <= '9');
    punct = punct || is_ascii_punct(c);
  });
  if (has_space) return false;
  if (t.find("://") != std::string_view::npos) return false;
  if (t.starts_with('/') || t.starts_with('~')) return false;
  if (re2::RE2::FullMatch(t, sensitive_patterns::email())) return false;
  if (int(lower) + int(upper) + int(digit) + int(punct) < 3) return false;
  return shannon_entropy(t) >= 3.8;
}

}  // namespace tessary
