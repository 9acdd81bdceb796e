/*
 * Fetches a page and keeps it only if the request succeeds, the final status is not 4xx or 5xx,
 * the Content-Type names HTML and the body fits kPageBodyLimit. The body goes through
 * sanitize_utf8 and scan_meta, then page_title. The meta image address is resolved against the
 * page's final address and fetched with the same client. A failed image fetch only leaves
 * image_bytes empty, so a preview with just a title is still returned.
 */
#include "links/fetch_preview.h"

#include "base/text.h"
#include "links/page_scan.h"
#include "links/read_body.h"
#include "net/url_resolve.h"

namespace tessary {
namespace {

// Statuses 400 to 599 count as errors; every other status is accepted.
bool is_error_status(long status) { return status >= 400 && status <= 599; }

std::optional<std::string> fetch_image(const HttpClient& client, const std::string& base,
                                       const std::string& raw_address) {
  auto address = resolve_url(base, decode_entities(raw_address));
  if (!address) return std::nullopt;
  auto response = client.get(*address);
  // An image with an error status, or one larger than kImageBodyLimit, gives no bytes.
  if (!response || is_error_status(response->status())) return std::nullopt;
  return read_body_capped(*response, kImageBodyLimit);
}

}  // namespace

// Any byte other than tab or printable ASCII rejects the whole value. After that the match is a
// case-sensitive substring test: "text/html; charset=utf-8" and "application/xhtml+xml" pass,
// "TEXT/HTML" does not.
bool is_html_content_type(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (!(b == '\t' || (b >= 0x20 && b <= 0x7E))) return false;
  }
  return value.find("html") != std::string_view::npos;
}

std::optional<LinkPreview> fetch_preview(const HttpClient& client, std::string_view url) {
  auto response = client.get(url);
  if (!response || is_error_status(response->status())) return std::nullopt;
  // The address after redirects, so relative image addresses resolve against where the page was
  // actually served.
  const std::string base = response->final_url();
  const auto content_type = response->headers().find("Content-Type");
  // A response with no Content-Type header is refused.
  if (!content_type || !is_html_content_type(*content_type)) return std::nullopt;
  auto body = read_body_capped(*response, kPageBodyLimit);
  if (!body) return std::nullopt;

  const std::string page = sanitize_utf8(*body);
  const PageMeta meta = scan_meta(page);
  LinkPreview preview;
  preview.title = page_title(page, meta);
  if (meta.image) preview.image_bytes = fetch_image(client, base, *meta.image);
  return preview;
}

}  // namespace tessary
