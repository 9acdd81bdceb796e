/*
 * Table-driven tests of the page scanner. Each Case gives page markup with the title and raw image
 * value expected. TitleAndImage runs scan_meta, then hands its result to page_title, so the meta
 * found by the scan decides whether the title element is used. A second table checks
 * decode_entities on its own.
 */
#include "links/page_scan.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// title is what page_title should give (nullopt when the page offers none), already entity-decoded
// and white-space normalised.
struct Case {
  const char* name;
  std::string page;
  std::optional<std::string> title;
  std::optional<std::string> image;  // raw meta value
};

// The cases show the scanner's rules. The first tag seen for a key wins, whether twitter: or og:.
// An empty og:title still claims the key and hides the title element. Only quoted values count as
// attributes. A > ends the tag even inside quotes. The last repeated attribute in a tag wins.
// Titles are trimmed with white-space runs collapsed to one space, including multi-byte white
// space, but spaces produced by &nbsp; stay.
std::vector<Case> cases() {
  using std::nullopt;
  return {
      {"og tags", R"(<meta property="og:title" content="Hello"><meta property="og:image" content="/i.png">)",
       "Hello", "/i.png"},
      {"twitter before og wins",
       R"(<meta name="twitter:title" content="Tw"><meta property="og:title" content="Og">)"
       R"(<meta name="twitter:image" content="t.png"><meta property="og:image" content="o.png">)",
       "Tw", "t.png"},
      {"og:image:url", R"(<meta property="og:image:url" content="u.png">)", nullopt, "u.png"},
      {"empty og title hides the title element",
       R"(<title>Real</title><meta property="og:title" content=""><meta property="og:title" content="Later">)",
       nullopt, nullopt},
      {"capital names and keys", R"(<META PROPERTY="OG:TITLE" CONTENT="Caps">)", "Caps", nullopt},
      {"unquoted values are not attributes",
       R"(<meta property=og:title content=Bare><title>Fallback</title>)", "Fallback", nullopt},
      {"a > in a value ends the tag",
       R"(<meta property="og:title" content="a > b"><title>Fallback</title>)", "Fallback", nullopt},
      {"later content in a tag replaces the earlier",
       R"(<meta content="first" property="og:title" content="second">)", "second", nullopt},
      {"last of property and name is the key",
       R"(<meta property="og:title" name="description" content="Desc"><title>T</title>)", "T", nullopt},
      {"single quotes and spaced equals", "<meta property\x0B=\x0B'og:title' content\n=\t'It\"s'>", "It\"s",
       nullopt},
      {"metadata is not a meta tag", R"(<metadata property="og:title" content="No"><title>Yes</title>)",
       "Yes", nullopt},
      {"meta tag over lines", "<meta\nproperty=\"og:title\"\ncontent=\"Lines\"\n>", "Lines", nullopt},
      {"title element any case, with attributes, first closing tag",
       "<TITLE lang=\"en\">\n  One\n</Title> two </title>", "One", nullopt},
      {"no title", "<html><body>nothing</body></html>", nullopt, nullopt},
      {"title is normalised", "<title> \nA\n  B\t</title>", "A B", nullopt},
      {"unicode white space splits", "<title>A\xC2\xA0\xE3\x80\x80" "B</title>", "A B", nullopt},
      {"spaces from references stay", "<title>A&nbsp;&nbsp;B</title>", "A  B", nullopt},
      {"one reference is a title", "<title>&nbsp;</title>", " ", nullopt},
      {"meta title entities", R"(<meta property="og:title" content="Tom &amp; Jerry &#39;99">)",
       "Tom & Jerry '99", nullopt},
      {"blank meta title", R"(<meta property="og:title" content="  ">)", nullopt, nullopt},
      {"image keeps entities raw", R"(<meta property="og:image" content="/i?a=1&amp;b=2">)", nullopt,
       "/i?a=1&amp;b=2"},
  };
}

// Each case is reported by name, so one failing row does not hide the others.
TEST(PageScan, TitleAndImage) {
  for (const auto& c : cases()) {
    const PageMeta meta = scan_meta(c.page);
    EXPECT_EQ(meta.image, c.image) << c.name;
    EXPECT_EQ(page_title(c.page, meta), c.title) << c.name;
  }
}

// Each replacement runs over the result of the one before. &amp;lt; becomes <, but &amp;amp; stops
// at &amp;. Only a fixed, case-sensitive set is known, so &copy;, &AMP; and &#x41; pass through
// unchanged.
TEST(DecodeEntities, InOrderOverEachResult) {
  const std::pair<const char*, const char*> table[] = {
      {"&amp;lt;", "<"},
      {"&amp;amp;", "&amp;"},
      {"&quot;x&quot;", "\"x\""},
      {"&#39;&#x27;", "''"},
      {"&lt;b&gt;", "<b>"},
      {"a&nbsp;b", "a b"},
      {"&copy; &AMP; &#x41;", "&copy; &AMP; &#x41;"},
      {"&amp;nbsp;", " "},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(decode_entities(in), out) << in;
}

}  // namespace
}  // namespace tessary
