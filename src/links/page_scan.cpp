/*
 * Pulls preview data out of HTML text with RE2 patterns instead of an HTML parser. Each meta tag
 * is matched first, then its quoted attributes are matched within the tag's text, and a property
 * or name attribute paired with content gives a key and a value. page_title prefers the meta title
 * and falls back to the title element. normalize_title collapses white space and then decodes a
 * fixed set of entities. Each pattern is compiled once, into a function-local static.
 */
#include "links/page_scan.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/pattern.h"
#include "base/text.h"

namespace tessary {
namespace {

// Patterns are spelled with ASCII classes rather than a case-folding flag,
// so that only ASCII letters match in either case. White space is ASCII,
// vertical tab included.
const re2::RE2& meta_re() {
  // The \b after "meta" keeps tags such as "<metadata>" from matching. The tag ends at its first
  // '>', even when that '>' sits inside a quoted value.
  static const re2::RE2& re = compile_pattern("<[mM][eE][tT][aA]\\b[^>]*>");
  return re;
}

const re2::RE2& attr_re() {
  // Only quoted values match, so an unquoted attribute such as content=foo is skipped. Group 2
  // holds a double-quoted value and group 3 a single-quoted one.
  static const re2::RE2& re = compile_pattern(
      "([a-zA-Z][a-zA-Z0-9:_\\-]*)[\\t\\n\\x0B\\f\\r ]*=[\\t\\n\\x0B\\f\\r ]*"
      "(?:\"([^\"]*)\"|'([^']*)')");
  return re;
}

const re2::RE2& title_re() {
  // (?s) lets the title span lines, and the lazy .*? stops at the first closing tag.
  static const re2::RE2& re = compile_pattern("(?s)<[tT][iI][tT][lL][eE][^>]*>(.*?)</[tT][iI][tT][lL][eE]>");
  return re;
}

std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// Works in one left-to-right pass, and inserted text is not scanned again within that pass. When
// the text does not occur, the function returns early and copies nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const auto at = text.find(from, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += to;
    pos = at + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

PageMeta scan_meta(std::string_view page) {
  PageMeta meta;
  std::size_t pos = 0;
  re2::StringPiece whole(page.data(), page.size());
  re2::StringPiece m;
  // Each search starts where the previous meta tag ended, so every tag is visited once in page
  // order.
  while (pos <= page.size() && meta_re().Match(whole, pos, page.size(), re2::RE2::UNANCHORED, &m, 1)) {
    pos = static_cast<std::size_t>(m.data() - page.data()) + m.size();
    std::optional<std::string> key;
    std::optional<std::string> content;
    re2::StringPiece attrs = m;
    re2::StringPiece groups[4];
    std::size_t apos = 0;
    while (apos <= attrs.size() &&
           attr_re().Match(attrs, apos, attrs.size(), re2::RE2::UNANCHORED, groups, 4)) {
      // Moves past the whole matched attribute (group 0) before searching for the next one.
      apos = static_cast<std::size_t>(groups[0].data() - attrs.data()) + groups[0].size();
      const std::string name = ascii_lowercase(view(groups[1]));
      // RE2 leaves an unmatched group with null data, which tells a single-quoted value from an
      // empty double-quoted one.
      const std::string_view value = groups[2].data() != nullptr ? view(groups[2]) : view(groups[3]);
      // A later attribute of the same name within one tag overwrites an earlier one. The key is
      // lower-cased, but the content is kept as written.
      if (name == "content") {
        content = std::string(value);
      } else if (name == "property" || name == "name") {
        key = ascii_lowercase(value);
      }
    }
    // A tag that lacks either a key or a content value is skipped.
    if (!key || !content) continue;
    // The !meta.title and !meta.image tests keep the first matching tag of each kind.
    if ((*key == "og:title" || *key == "twitter:title") && !meta.title) {
      meta.title = std::move(content);
    } else if ((*key == "og:image" || *key == "og:image:url" || *key == "twitter:image") && !meta.image) {
      meta.image = std::move(content);
    }
  }
  return meta;
}

std::optional<std::string> page_title(std::string_view page, const PageMeta& meta) {
  // A meta title that normalises to nothing gives no title, and the title element is then not
  // tried.
  if (meta.title) return normalize_title(*meta.title);
  re2::StringPiece inner;
  if (!re2::RE2::PartialMatch(page, title_re(), &inner)) return std::nullopt;
  return normalize_title(view(inner));
}

std::optional<std::string> normalize_title(std::string_view raw) {
  std::string joined;
  bool gap = false;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t start = i;
    // next_utf8 advances i past one character. Blanks are added only before a later non-space
    // character and never at the start, which trims both ends: "  Hi \n there " becomes "Hi
    // there".
    if (is_unicode_space(next_utf8(raw, i))) {
      gap = true;
    } else {
      if (gap && !joined.empty()) joined += ' ';
      gap = false;
      joined.append(raw, start, i - start);
    }
  }
  // Decoding runs after the join, so an &nbsp; becomes a blank that is neither collapsed nor
  // trimmed: "a&nbsp;&nbsp;b" keeps two blanks.
  std::string title = decode_entities(joined);
  if (title.empty()) return std::nullopt;
  return title;
}

std::string decode_entities(std::string_view text) {
  // Entities outside these seven, such as &#47;, stay as written.
  std::string out(text);
  replace_all(out, "&amp;", "&");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&#39;", "'");
  replace_all(out, "&#x27;", "'");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&nbsp;", " ");
  return out;
}

}  // namespace tessary
