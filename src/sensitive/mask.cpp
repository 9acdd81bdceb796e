#include "sensitive/mask.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "base/text.h"
#include "sensitive/luhn.h"
#include "sensitive/patterns.h"
#include "sensitive/random_token.h"

namespace tessary {
namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";
constexpr std::string_view kEightBullets =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
constexpr std::string_view kCardMask =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 "
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 ";

// Groups of one match: [0] is the whole match. A group that did not take
// part has a null data pointer.
using Groups = std::array<re2::StringPiece, 3>;
using Replacer = std::function<std::optional<std::string>(const Groups&)>;

// Replaces matches left to right without overlap; `replace` gives the new
// text of a match or nothing to keep it. The text is rebuilt only when a
// match is replaced. Returns whether any was.
bool replace_matches(const re2::RE2& re, std::string& text, const Replacer& replace) {
  const int ngroups = std::min(1 + re.NumberOfCapturingGroups(), 3);
  Groups groups;
  std::string out;
  bool replaced = false;
  std::size_t pos = 0;
  std::size_t copied = 0;
  const re2::StringPiece all(text);
  while (pos <= text.size() &&
         re.Match(all, pos, text.size(), re2::RE2::UNANCHORED, groups.data(), ngroups)) {
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    if (auto with = replace(groups)) {
      out.append(text, copied, start - copied);
      out += *with;
      copied = end;
      replaced = true;
    }
    // None of the patterns matches empty text, but never loop on one.
    pos = end > start ? end : end + 1;
  }
  if (replaced) {
    out.append(text, copied, std::string::npos);
    text = std::move(out);
  }
  return replaced;
}

std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

std::optional<std::string> mask_utf8(std::string_view input) {
  namespace p = sensitive_patterns;
  if (re2::RE2::PartialMatch(input, p::private_key())) {
    return "-----BEGIN PRIVATE KEY----- " + std::string(kEightBullets);
  }

  std::string text(input);
  bool changed = replace_matches(p::api_token(), text, [](const Groups&) {
    return std::optional<std::string>(kEightBullets);
  });

  // A value already masked as a known token keeps its name and separator as is.
  changed |= replace_matches(p::assignment(), text, [](const Groups& g) -> std::optional<std::string> {
    if (view(g[2]).starts_with(kBullet)) return std::nullopt;
    return std::string(view(g[1])) + std::string(kEightBullets);
  });

  changed |= replace_matches(p::card(), text, [](const Groups& g) -> std::optional<std::string> {
    std::string digits;
    for (char c : view(g[0])) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (digits.size() < 13 || digits.size() > 19 || !luhn_valid(digits)) return std::nullopt;
    return std::string(kCardMask) + digits.substr(digits.size() - 4);
  });

  if (changed) return text;
  if (!looks_like_random_token(input)) return std::nullopt;

  std::size_t chars = 0;
  for (char c : input) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const std::size_t run = std::clamp<std::size_t>(chars, 8, 16);
  std::string bullets;
  for (std::size_t i = 0; i < run; ++i) bullets += kBullet;
  return bullets;
}

}  // namespace

std::optional<std::string> mask_sensitive(std::string_view text) {
  // The patterns work on characters; invalid bytes first become U+FFFD.
  if (!is_valid_utf8(text)) return mask_utf8(sanitize_utf8(text));
  return mask_utf8(text);
}

}  // namespace tessary
