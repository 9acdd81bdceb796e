#pragma once
// Fetching what a link preview shows: the page's title and the bytes of its
// preview image. Failures are silent by design; they only mean less preview.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace tessary {

struct LinkPreview {
  std::optional<std::string> title;
  std::optional<std::string> image_bytes;
};

// Nothing when the page cannot be used at all (request failed, error status,
// not HTML, too large); otherwise whatever of the preview could be had.
std::optional<LinkPreview> fetch_preview(const HttpClient& client, std::string_view url);

// Whether a Content-Type value announces an HTML page.
bool is_html_content_type(std::string_view value);

}  // namespace tessary
