/*
 * Exercises the HTTP client against an in-process LocalHttpServer. Each test registers canned
 * responses by target, builds a client with make_client and calls get. It drains bodies with
 * read_all, then checks status, headers, final address and the requests the server recorded. The
 * cases cover redirect limits, non-HTTP addresses, refused connections, bodies read in several
 * pieces, a deadline spanning head and body, dropping a response mid-body, and one client shared
 * by eight threads.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "local_http_server.h"

namespace tessary {
namespace {

using testing::CannedResponse;
using testing::LocalHttpServer;

// Builds a client with only the timeout changed. A creation failure aborts the whole process
// rather than failing a single test, since no test can go on without a client.
std::shared_ptr<HttpClient> make_client(std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
  HttpClientOptions options;
  options.timeout = timeout;
  auto client = HttpClient::create(options);
  if (!client) std::abort();
  return *client;
}

// Reads the whole body; the error text when reading fails.
Result<std::string> read_all(HttpResponse& response, std::size_t* pieces = nullptr) {
  std::string body;
  while (true) {
    auto piece = response.read_some();
    if (!piece) return error(piece.error());
    if (piece->empty()) return body;
    if (pieces != nullptr) ++*pieces;
    body += *piece;
  }
}

class HttpClientTest : public ::testing::Test {
 protected:
  // setenv with overwrite set replaces any inherited no_proxy, so requests to the loopback server
  // are never routed through a proxy taken from the environment.
  void SetUp() override { ::setenv("no_proxy", "127.0.0.1,localhost", 1); }
  // Each test gets a fresh server on its own free port. Its destructor stops and joins all
  // connection threads when the test ends.
  LocalHttpServer server;
};

TEST_F(HttpClientTest, ReturnsStatusHeadersAndBodyAndSendsTheUserAgent) {
  CannedResponse page = testing::html_page("<p>hello</p>");
  // The server sends both spellings of the header. The check below expects lookup to ignore case
  // and to return the first of the duplicates.
  page.headers.emplace_back("X-Twice", "first");
  page.headers.emplace_back("x-twice", "second");
  server.serve("/page?q=1", page);

  auto client = make_client();
  // The second argument adds request headers. The recorded request later confirms that X-Extra
  // reached the server.
  auto response = client->get(server.url("/page?q=1"), {{"X-Extra", "yes"}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->final_url(), server.url("/page?q=1"));
  EXPECT_EQ(response->headers().find("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(response->headers().find("X-TWICE"), "first");
  // find yields a false value for an absent name, not an empty string.
  EXPECT_FALSE(response->headers().find("X-Missing"));
  auto body = read_all(*response);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "<p>hello</p>");

  // requests() returns a copy of every request the server parsed, so a size of exactly one shows
  // that no extra request was sent.
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("User-Agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Tessary");
  EXPECT_EQ(seen[0].header("X-Extra"), "yes");
}

// A 404 still produces a successful Result with a readable body; only transport or protocol
// failures count as errors.
TEST_F(HttpClientTest, ErrorStatusIsAResponseNotAFailure) {
  server.serve("/gone", [] {
    CannedResponse r = testing::html_page("missing");
    r.status = 404;
    return r;
  }());
  auto response = make_client()->get(server.url("/gone"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 404);
  auto body = read_all(*response);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "missing");
}

TEST_F(HttpClientTest, FollowsRedirectsAndReportsTheFinalAddressAndItsHeaders) {
  // The first hop uses a relative Location with 301 and the second an absolute address with 307,
  // so both forms of redirect target get resolved.
  CannedResponse hop = testing::redirect_to("/2", 301);
  hop.headers.emplace_back("X-Hop", "yes");
  server.serve("/1", hop);
  server.serve("/2", testing::redirect_to(server.url("/3"), 307));
  server.serve("/3", testing::html_page("end"));

  auto response = make_client()->get(server.url("/1"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->final_url(), server.url("/3"));
  // Only the final response's headers are exposed; headers from intermediate hops, including
  // Location, must not leak through.
  EXPECT_FALSE(response->headers().find("X-Hop"));
  EXPECT_FALSE(response->headers().find("Location"));
  EXPECT_EQ(response->headers().find("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(HttpClientTest, FollowsFiveRedirectsButNotSix) {
  // This builds the chain /r0 to /r6. Starting at /r1 takes five redirects (r1 to r2 through r5 to
  // r6) and must succeed. Starting at /r0 takes six and must fail.
  for (int i = 0; i < 6; ++i) {
    server.serve("/r" + std::to_string(i), testing::redirect_to("/r" + std::to_string(i + 1)));
  }
  server.serve("/r6", testing::html_page("end"));
  auto client = make_client();
  auto five = client->get(server.url("/r1"));
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(five->final_url(), server.url("/r6"));
  EXPECT_FALSE(client->get(server.url("/r0")));
}

TEST_F(HttpClientTest, RefusesAddressesThatAreNotHttp) {
  // A redirect into the file scheme must be refused just as a direct file address is.
  server.serve("/to-file", testing::redirect_to("file:///etc/hostname"));
  auto client = make_client();
  // The list holds an address with no host, text that is not an address, two non-HTTP schemes, and
  // an HTTP address that redirects out of HTTP.
  for (const std::string& url : {std::string("http://"), std::string("not an address"),
                                std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/"),
                                server.url("/to-file")}) {
    EXPECT_FALSE(client->get(url)) << url;
  }
}

TEST_F(HttpClientTest, ConnectionRefusedFails) {
  // The inner server is destroyed at the end of the block, closing its listener, so nothing
  // listens on that port when the client connects.
  std::string url;
  {
    LocalHttpServer closed;
    url = closed.url("/");
  }
  EXPECT_FALSE(make_client()->get(url));
}

TEST_F(HttpClientTest, LargeBodyArrivesWholeInSeveralPieces) {
  // This is 3 MiB plus 17 bytes of seeded pseudo-random data. The odd length and arbitrary bytes,
  // including NUL, expose truncation or text-only handling.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());
  CannedResponse r;
  r.headers.emplace_back("Content-Type", "application/octet-stream");
  r.body = big;
  server.serve("/big", r);

  auto response = make_client()->get(server.url("/big"));
  ASSERT_TRUE(response) << response.error();
  std::size_t pieces = 0;
  auto body = read_all(*response, &pieces);
  ASSERT_TRUE(body) << body.error();
  EXPECT_GT(pieces, 1u);
  // Comparing with == inside EXPECT_TRUE keeps gtest from printing two multi-megabyte strings on
  // failure.
  EXPECT_TRUE(*body == big);
}

TEST_F(HttpClientTest, DeadlineCoversTheHeadAndTheBody) {
  CannedResponse slow_body = testing::html_page(std::string(1000, 'x'));
  slow_body.stall = std::chrono::seconds(20);
  // The slow body sends its head and the first 10 bytes, then waits 20 seconds before the
  // remaining 990.
  slow_body.stall_after = 10;
  server.serve("/slow-body", slow_body);
  CannedResponse slow_head = testing::html_page("late");
  slow_head.stall = std::chrono::seconds(20);
  // The slow head waits before sending anything at all.
  slow_head.stall_before_head = true;
  server.serve("/slow-head", slow_head);

  // The 300 ms timeout is far below the 20 second stalls, so both requests must end because of the
  // client's deadline, not the server.
  auto client = make_client(std::chrono::milliseconds(300));
  EXPECT_FALSE(client->get(server.url("/slow-head")));

  // The head of /slow-body arrives in time, so get succeeds. The deadline then has to fire inside
  // read_all, which shows the timeout also covers the body.
  auto response = client->get(server.url("/slow-body"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 200);
  auto body = read_all(*response);
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().find("timed out"), std::string::npos) << body.error();
}

TEST_F(HttpClientTest, DroppingAResponseMidBodyLeavesTheClientUsable) {
  CannedResponse big;
  big.body = std::string(2 * 1024 * 1024, 'a');
  server.serve("/big", big);
  server.serve("/small", testing::html_page("ok"));
  auto client = make_client();
  {
    auto response = client->get(server.url("/big"));
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->read_some());
  }
  auto response = client->get(server.url("/small"));
  ASSERT_TRUE(response);
  auto body = read_all(*response);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "ok");
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAtOnce) {
  for (int i = 0; i < 8; ++i) {
    // Each target has a distinct length and letter (50000 + i bytes of 'a' + i), so a body
    // delivered to the wrong thread fails the comparison.
    server.serve("/t" + std::to_string(i), testing::html_page(std::string(50000 + i, char('a' + i))));
  }
  auto client = make_client();
  std::vector<std::thread> threads;
  // Each thread writes only its own good[i], and all joins happen before the counters are read, so
  // no locking is needed.
  std::vector<int> good(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) {
        auto response = client->get(server.url("/t" + std::to_string(i)));
        // A failed request is simply not counted, so a failure shows up as a count below 5 in the
        // final check.
        if (!response) continue;
        auto body = read_all(*response);
        if (body && *body == std::string(50000 + i, char('a' + i))) ++good[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(good[i], 5) << i;
}

}  // namespace
}  // namespace tessary
