/*
 * Table-driven check of resolve_url. Each Case pairs a base and a reference with the expected
 * absolute address, or with nullptr when resolution must fail. The one test walks the table and
 * puts the offending reference, in brackets, into each failure message.
 */
#include "net/url_resolve.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

struct Case {
  const char* base;
  const char* reference;
  const char* expected;  // nullptr: does not resolve
};

// Has a path, a parameter segment and a query, so the cases can show which parts of the base a
// reference keeps or replaces.
constexpr const char* kBase = "http://a/b/c/d;p?q";

// For example, "../g" against /b/c/d;p drops d;p and one directory, giving /b/g. "/%2e%2E/x" shows
// encoded dots in either case counting as "..". For https, port 443 is dropped and the scheme and
// host are lowercased while the path keeps its case. The last group rejects other schemes, a host
// with a space, and any reference against a file base.
const Case kCases[] = {
    // Relative forms and dot segments.
    {kBase, "g", "http://a/b/c/g"},
    {kBase, "./g", "http://a/b/c/g"},
    {kBase, "g/", "http://a/b/c/g/"},
    {kBase, "/g", "http://a/g"},
    {kBase, "//g", "http://g/"},
    {kBase, "?y", "http://a/b/c/d;p?y"},
    {kBase, "g?y", "http://a/b/c/g?y"},
    {kBase, "#s", "http://a/b/c/d;p?q#s"},
    {kBase, "g?y#s", "http://a/b/c/g?y#s"},
    {kBase, "", "http://a/b/c/d;p?q"},
    {kBase, ".", "http://a/b/c/"},
    {kBase, "..", "http://a/b/"},
    {kBase, "../g", "http://a/b/g"},
    {kBase, "../../../g", "http://a/g"},
    {kBase, "/./g", "http://a/g"},
    {kBase, "g/../h", "http://a/b/c/h"},
    {kBase, "g..", "http://a/b/c/g.."},
    {kBase, "/%2e%2E/x", "http://a/x"},
    // Absolute and scheme-relative.
    {kBase, "https://cdn.example/i.png", "https://cdn.example/i.png"},
    {"https://site.example/a/b", "//cdn.example/i.png", "https://cdn.example/i.png"},
    {kBase, "HTTPS://CDN.Example:443/I.png", "https://cdn.example/I.png"},
    {kBase, "http:g", "http://a/b/c/g"},
    {kBase, "https:cdn.example/i", "https://cdn.example/i"},
    {kBase, "///g/h", "http://g/h"},
    // Clean-up that browsers do first.
    {kBase, "  /img.png \n", "http://a/img.png"},
    {kBase, "/im\tg\n.png", "http://a/img.png"},
    {kBase, "\\x\\y?a\\b", "http://a/x/y?a\\b"},
    {kBase, "/a b.png", "http://a/a%20b.png"},
    {kBase, "/caf\xC3\xA9.png", "http://a/caf%C3%A9.png"},
    {kBase, "/p?q=a b\"", "http://a/p?q=a%20b%22"},
    {"http://127.0.0.1:8080/dir/page", "img/x.png", "http://127.0.0.1:8080/dir/img/x.png"},
    // Only web addresses.
    {kBase, "data:image/png;base64,AAAA", nullptr},
    {kBase, "javascript:alert(1)", nullptr},
    {kBase, "file:///etc/passwd", nullptr},
    {kBase, "//exa mple/x", nullptr},
    {"file:///etc/", "x", nullptr},
};

TEST(ResolveUrl, MatchesBrowserResolution) {
  for (const auto& c : kCases) {
    auto got = resolve_url(c.base, c.reference);
    if (c.expected == nullptr) {
      // got is printed only when it resolved, since an error result has no value.
      EXPECT_FALSE(got) << "[" << c.reference << "] gave " << (got ? *got : "");
    } else {
      // ASSERT ends the loop at an unexpected failure, because *got below would have no value.
      ASSERT_TRUE(got) << "[" << c.reference << "]: " << got.error();
      EXPECT_EQ(*got, c.expected) << "[" << c.reference << "]";
    }
  }
}

}  // namespace
}  // namespace tessary
