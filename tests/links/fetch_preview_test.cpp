/*
 * Tests fetch_preview against a LocalHttpServer that serves canned responses. They check which
 * pages yield a LinkPreview at all, how the title and og:image are read and resolved, and which
 * image failures drop only the image. Before each test the fixture builds one HttpClient with a
 * short timeout, and fetch() turns a path on the local server into a full address. Small helpers
 * shape each CannedResponse: image() labels bytes as PNG, with_status() overrides the status, and
 * page_with() wraps head markup in a minimal document. A test that needs another timeout replaces
 * client after SetUp has run.
 */
#include "links/fetch_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "links/read_body.h"
#include "local_http_server.h"

namespace tessary {
namespace {

using testing::CannedResponse;
using testing::html_page;
using testing::LocalHttpServer;

// Labels the bytes image/png whatever they hold, so these tests exercise fetching and size limits
// rather than decoding.
CannedResponse image(std::string bytes) {
  CannedResponse r;
  r.headers.emplace_back("Content-Type", "image/png");
  r.body = std::move(bytes);
  return r;
}

// Takes and returns the response by value, so it wraps a helper call directly, as in
// with_status(html_page(...), 404).
CannedResponse with_status(CannedResponse r, int status) {
  r.status = status;
  return r;
}

std::string page_with(const std::string& head) {
  return "<!doctype html><html><head>" + head + "</head><body>x</body></html>";
}

class FetchPreviewTest : public ::testing::Test {
 protected:
  // Sets no_proxy first so a proxy configured in the environment is bypassed for the loopback
  // server.
  void SetUp() override {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    HttpClientOptions options;
    // The 1.5 second limit lets the slow-server test finish quickly, since its responses stall for
    // 30 seconds.
    options.timeout = std::chrono::milliseconds(1500);
    auto made = HttpClient::create(options);
    // A failed create is fatal in SetUp, so the test body never runs with a null client.
    ASSERT_TRUE(made);
    client = *made;
  }

  // Tests pass only a path, and server.url() adds the scheme, host and port.
  std::optional<LinkPreview> fetch(const std::string& target) { return fetch_preview(*client, server.url(target)); }

  LocalHttpServer server;
  std::shared_ptr<HttpClient> client;
};

// The &amp; in og:title comes back decoded, and /img.png is resolved against the page address and
// fetched from the same server.
TEST_F(FetchPreviewTest, TitleAndRelativeImage) {
  server.serve("/page", html_page(page_with(R"(<meta property="og:title" content="Hello &amp; bye">)"
                                            R"(<meta property="og:image" content="/img.png">)")));
  server.serve("/img.png", image("PNGBYTES"));
  auto p = fetch("/page");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Hello & bye");
  EXPECT_EQ(p->image_bytes, "PNGBYTES");
}

// pic.png is relative. Resolved against /start it would fetch /pic.png and get WRONG, so RIGHT
// shows resolution uses the final address /dir/page. The page has no title, so title stays
// nullopt.
TEST_F(FetchPreviewTest, ImageResolvesAgainstTheAddressAfterRedirects) {
  server.serve("/start", testing::redirect_to("/dir/page"));
  server.serve("/dir/page", html_page(page_with(R"(<meta property="og:image" content="pic.png">)")));
  server.serve("/dir/pic.png", image("RIGHT"));
  server.serve("/pic.png", image("WRONG"));
  auto p = fetch("/start");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, std::nullopt);
  EXPECT_EQ(p->image_bytes, "RIGHT");
}

// Page /a uses a protocol-relative image that takes the page's scheme. In page /b the &amp; in the
// image value is decoded before the request, so the server sees ?x=1&y=2.
TEST_F(FetchPreviewTest, ProtocolRelativeImageAndDecodedEntities) {
  const std::string host = "//127.0.0.1:" + std::to_string(server.port());
  server.serve("/a", html_page(page_with(R"(<meta property="og:image" content=")" + host + R"(/p.png">)")));
  server.serve("/b", html_page(page_with(R"(<meta property="og:image" content="/q.png?x=1&amp;y=2">)")));
  server.serve("/p.png", image("PROTO"));
  server.serve("/q.png?x=1&y=2", image("QUERY"));
  auto a = fetch("/a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->image_bytes, "PROTO");
  auto b = fetch("/b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->image_bytes, "QUERY");
}

// Every body here holds a title, yet each fetch gives nullopt: error statuses, a text/plain type,
// Text/HTML in other casing, no Content-Type, a non-ASCII charset parameter, a path never served,
// and an address with no host.
TEST_F(FetchPreviewTest, PagesThatGiveNoPreview) {
  const std::string titled = page_with("<title>Something</title>");
  // These helpers give no_type no headers at all, unlike html_page.
  CannedResponse no_type;
  no_type.body = titled;
  server.serve("/404", with_status(html_page(titled), 404));
  server.serve("/500", with_status(html_page(titled), 500));
  server.serve("/plain", html_page(titled, "text/plain"));
  server.serve("/caps", html_page(titled, "Text/HTML"));
  server.serve("/notype", no_type);
  server.serve("/nonascii", html_page(titled, "text/html; charset=\xC3\xBC"));
  for (const char* target : {"/404", "/500", "/plain", "/caps", "/notype", "/nonascii", "/missing"}) {
    EXPECT_FALSE(fetch(target)) << target;
  }
  EXPECT_FALSE(fetch_preview(*client, "http://"));
}

// application/xhtml+xml counts as HTML, and parameters after a semicolon and tab do not stop
// text/html from matching.
TEST_F(FetchPreviewTest, HtmlTypesThatPass) {
  const std::string titled = page_with("<title>Ok</title>");
  server.serve("/xhtml", html_page(titled, "application/xhtml+xml"));
  server.serve("/params", html_page(titled, "text/html;\tcharset=ISO-8859-1"));
  for (const char* target : {"/xhtml", "/params"}) {
    auto p = fetch(target);
    ASSERT_TRUE(p) << target;
    EXPECT_EQ(p->title, "Ok") << target;
  }
}

// A 404 image and a data: address both leave image_bytes empty while the title survives.
TEST_F(FetchPreviewTest, FailedImageLeavesTheTitle) {
  server.serve("/p404", html_page(page_with(R"(<title>T</title><meta property="og:image" content="/none.png">)")));
  server.serve("/none.png", with_status(image("nope"), 404));
  server.serve("/pdata", html_page(page_with(R"(<title>T</title><meta property="og:image" content="data:image/png;base64,AA">)")));
  for (const char* target : {"/p404", "/pdata"}) {
    auto p = fetch(target);
    ASSERT_TRUE(p) << target;
    EXPECT_EQ(p->title, "T") << target;
    EXPECT_EQ(p->image_bytes, std::nullopt) << target;
  }
}

// The limits are inclusive. A page of exactly kPageBodyLimit bytes is parsed, and one byte more
// drops the whole preview. An image of exactly kImageBodyLimit bytes is kept, and one byte more
// loses only the image.
TEST_F(FetchPreviewTest, BodyLimitsAreInclusive) {
  // Five megabytes through a debug or sanitizer build on a busy machine can
  // outlast the fixture's short timeout, which only the slow-server test needs.
  HttpClientOptions patient;
  patient.timeout = std::chrono::seconds(60);
  auto made = HttpClient::create(patient);
  ASSERT_TRUE(made);
  client = *made;
  std::string page = page_with("<title>Big</title>");
  // Pads with spaces after the closing tag so the title still parses. The total is kPageBodyLimit,
  // which assumes the unpadded page is shorter than the limit.
  const std::string exact_page = page + std::string(kPageBodyLimit - page.size(), ' ');
  server.serve("/page-exact", html_page(exact_page));
  server.serve("/page-over", html_page(exact_page + " "));
  const std::string with_image = page_with(R"(<title>Pic</title><meta property="og:image" content="/big.png">)");
  server.serve("/image-exact", html_page(with_image));
  server.serve("/big.png", image(std::string(kImageBodyLimit, 'i')));
  server.serve("/image-over", html_page(page_with(R"(<title>Pic</title><meta property="og:image" content="/bigger.png">)")));
  server.serve("/bigger.png", image(std::string(kImageBodyLimit + 1, 'i')));

  auto exact = fetch("/page-exact");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->title, "Big");
  EXPECT_FALSE(fetch("/page-over"));

  auto img = fetch("/image-exact");
  ASSERT_TRUE(img);
  ASSERT_TRUE(img->image_bytes);
  EXPECT_EQ(img->image_bytes->size(), kImageBodyLimit);
  auto over = fetch("/image-over");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->title, "Pic");
  EXPECT_EQ(over->image_bytes, std::nullopt);
}

// Each response stalls for 30 seconds, far past the fixture's 1.5 second timeout. A stalled page
// yields no preview, while a stalled image costs only the image.
TEST_F(FetchPreviewTest, SlowServersRunOutOfTime) {
  CannedResponse slow_page = html_page(page_with("<title>Late</title>"));
  slow_page.stall = std::chrono::seconds(30);
  slow_page.stall_after = 20;
  server.serve("/slow", slow_page);
  server.serve("/slow-image-page", html_page(page_with(R"(<title>T</title><meta property="og:image" content="/slow.png">)")));
  CannedResponse slow_image = image(std::string(1000, 'i'));
  slow_image.stall = std::chrono::seconds(30);
  slow_image.stall_after = 10;
  server.serve("/slow.png", slow_image);

  EXPECT_FALSE(fetch("/slow"));
  auto p = fetch("/slow-image-page");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "T");
  EXPECT_EQ(p->image_bytes, std::nullopt);
}

// Each of the two invalid bytes in the title becomes the same three-byte sequence, and the valid
// text around them is kept.
TEST_F(FetchPreviewTest, InvalidUtf8BecomesReplacementCharacters) {
  server.serve("/bad", html_page(page_with("<title>caf\xE9 \xFF</title>")));
  auto p = fetch("/bad");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

// Exactly one GET reaches the server. Its User-Agent ends in Tessary, and it carries no
// Accept-Encoding or Cookie value.
TEST_F(FetchPreviewTest, SendsOnlyTheClientsHeaders) {
  server.serve("/h", html_page(page_with("<title>H</title>")));
  ASSERT_TRUE(fetch("/h"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_TRUE(seen[0].header("User-Agent").ends_with("Tessary"));
  EXPECT_EQ(seen[0].header("Accept-Encoding"), "");
  EXPECT_EQ(seen[0].header("Cookie"), "");
}

}  // namespace
}  // namespace tessary
