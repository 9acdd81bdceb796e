#pragma once
// What a link preview takes from a web page: a title and an image address
// from its meta tags, the title element as the fallback title.

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

struct PageMeta {
  std::optional<std::string> title;  // raw, as written in the tag
  std::optional<std::string> image;  // raw, as written in the tag
};

// The first og:title or twitter:title tag gives the title, the first
// og:image, og:image:url or twitter:image tag the image, each in page order.
PageMeta scan_meta(std::string_view page);

// The title for the page: the meta title when there is one, else the title
// element; normalised. Absent when nothing is left.
std::optional<std::string> page_title(std::string_view page, const PageMeta& meta);

// White-space runs become one blank, ends trimmed, then entities decoded.
std::optional<std::string> normalize_title(std::string_view raw);

// Replaces &amp; &quot; &#39; &#x27; &lt; &gt; &nbsp;, in that order, each
// pass over the result of the one before.
std::string decode_entities(std::string_view text);

}  // namespace tessary
