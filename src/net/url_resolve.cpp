/*
 * Resolves an address found in a page against the page's address with libcurl's URL API. It first
 * cleans the reference up the way browsers do: trimming control characters and blanks, dropping
 * tabs and line breaks, turning backslashes into slashes, settling scheme-relative and same-scheme
 * forms, and escaping the path, query and fragment. The base must be http or https, and so must
 * the result, which has a lower-cased host and no default port.
 */
#include "net/url_resolve.h"

#include <curl/curl.h>

#include <memory>

#include "base/text.h"

namespace tessary {
namespace {

// libcurl's parser follows RFC 3986; browsers first clean the reference up
// and treat a few shapes differently. Those differences are settled here
// before libcurl resolves.

std::string clean_reference(std::string_view in) {
  // Any byte up to 0x20 counts, covering control characters and the blank. Bytes of 0x80 and above
  // are not trimmed, because the test compares unsigned values.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!in.empty() && is_c0_or_space(in.front())) in.remove_prefix(1);
  while (!in.empty() && is_c0_or_space(in.back())) in.remove_suffix(1);
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    // Tabs, CRs and LFs inside the reference are removed entirely: "exa\nmple" becomes "example".
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The scheme of an absolute reference, lower-cased; empty when there is none.
std::string scheme_of(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return {};
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return ascii_lowercase(s.substr(0, i));
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return {};
  }
  return {};
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// In web addresses a backslash before the query is a slash.
void backslashes_to_slashes(std::string& s) {
  for (char& c : s) {
    // Only the part before the first '?' or '#' changes: "a\b?c\d" becomes "a/b?c\d".
    if (c == '?' || c == '#') return;
    if (c == '\\') c = '/';
  }
}

std::string_view without_leading_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

bool needs_escape(unsigned char c, std::string_view extra) {
  // Escapes control characters, the blank, DEL and every non-ASCII byte, plus the extra set. UTF-8
  // is escaped byte by byte: "é" becomes "%C3%A9".
  return c <= 0x20 || c >= 0x7F || extra.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_escaped(std::string& out, std::string_view part, std::string_view extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c, extra)) {
      out.push_back('%');
      // High nibble first: a blank (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

// A path segment spelled with escaped dots still counts as "." or "..".
std::string_view dot_segment(std::string_view seg) {
  const std::string low = ascii_lowercase(seg);
  // The test runs on the lower-cased segment, so "%2E" also counts.
  if (low == "%2e") return ".";
  if (low == ".%2e" || low == "%2e." || low == "%2e%2e") return "..";
  return seg;
}

// Escapes what browsers escape in the path, query and fragment, leaving the
// authority (if the reference has one) for libcurl to check.
std::string escape_reference(std::string_view r) {
  std::string out;
  std::size_t i = 0;
  const auto scheme_end = r.find("://");
  // A scheme-relative reference has its authority right after the two slashes.
  if (r.starts_with("//")) {
    i = 2;
  } else if (scheme_end != std::string_view::npos && !scheme_of(r).empty()) {
    i = scheme_end + 3;
  }
  if (i > 0) {
    const auto auth_end = r.find_first_of("/?#", i);
    const std::size_t end = auth_end == std::string_view::npos ? r.size() : auth_end;
    out.append(r.substr(0, end));
    i = end;
  }
  const auto query_at = r.find_first_of("?#", i);
  const std::size_t path_end = query_at == std::string_view::npos ? r.size() : query_at;
  std::string_view path = r.substr(i, path_end - i);
  while (true) {
    const auto slash = path.find('/');
    // When no slash remains, substr takes the rest of the path. Example: "/a/%2e%2e/b c" becomes
    // "/a/../b%20c", leaving libcurl to remove the dot segment.
    append_escaped(out, dot_segment(path.substr(0, slash)), "\"<>`{}");
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    path.remove_prefix(slash + 1);
  }
  i = path_end;
  if (i < r.size() && r[i] == '?') {
    const auto hash = r.find('#', i);
    const std::size_t end = hash == std::string_view::npos ? r.size() : hash;
    append_escaped(out, r.substr(i, end - i), "\"<>'");
    i = end;
  }
  if (i < r.size()) append_escaped(out, r.substr(i), "\"<>`");
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// Frees a string that libcurl allocated when it goes out of scope.
struct CurlText {
  char* p = nullptr;
  ~CurlText() { curl_free(p); }
};

}  // namespace

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return error("out of memory");
  const std::string base_text(base);
  // The base must parse as a full address and carry an http or https scheme.
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) {
    return error("not a web address: " + base_text);
  }
  CurlText base_scheme_text;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &base_scheme_text.p, 0) != CURLUE_OK) {
    return error("not a web address: " + base_text);
  }
  const std::string base_scheme = ascii_lowercase(base_scheme_text.p);
  if (!is_web_scheme(base_scheme)) return error("not a web address: " + base_text);

  std::string r = clean_reference(reference);
  const std::string scheme = scheme_of(r);
  if (!scheme.empty()) {
    // Other schemes, such as "javascript:" or "mailto:", are refused.
    if (!is_web_scheme(scheme)) return error("not a web address: " + r);
    std::string rest = r.substr(scheme.size() + 1);
    backslashes_to_slashes(rest);
    if (scheme == base_scheme && !rest.starts_with("//")) {
      r = rest;  // "http:path" on an http page is relative to it
    } else {
      r = scheme + "://" + std::string(without_leading_slashes(rest));
    }
  } else {
    backslashes_to_slashes(r);
    // "///example.com/p" becomes "//example.com/p".
    if (r.starts_with("//")) r = "//" + std::string(without_leading_slashes(r));
  }

  if (r.empty() || r.front() == '#') {
    // Same document: libcurl would drop the last path segment and the query.
    if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) return error("out of memory");
    CurlText out;
    if (curl_url_get(url.get(), CURLUPART_URL, &out.p, 0) != CURLUE_OK) return error("not a web address");
    std::string resolved(out.p);
    if (!r.empty()) append_escaped(resolved, r, "\"<>`");
    return resolved;
  }

  const std::string escaped = escape_reference(r);
  // On a handle that already holds the base, libcurl resolves a relative address against that
  // base.
  if (curl_url_set(url.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) {
    return error("not a web address: " + r);
  }
  CurlText scheme_out;
  CurlText host;
  // The result is checked again, so a reference that changes the scheme, or one without a host, is
  // refused.
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme_out.p, 0) != CURLUE_OK ||
      !is_web_scheme(ascii_lowercase(scheme_out.p)) ||
      curl_url_get(url.get(), CURLUPART_HOST, &host.p, 0) != CURLUE_OK) {
    return error("not a web address: " + r);
  }
  // Host names compare without case; browsers write them in lower case.
  const std::string low_host = ascii_lowercase(host.p);
  if (curl_url_set(url.get(), CURLUPART_HOST, low_host.c_str(), 0) != CURLUE_OK) {
    return error("not a web address: " + r);
  }
  CurlText out;
  if (curl_url_get(url.get(), CURLUPART_URL, &out.p, CURLU_NO_DEFAULT_PORT) != CURLUE_OK) {
    return error("not a web address: " + r);
  }
  return std::string(out.p);
}

}  // namespace tessary
