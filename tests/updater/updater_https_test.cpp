/*
 * Tests the Updater's check, download and verify steps against a local HTTPS server from
 * HttpsFixture, which records each request it serves as tab-separated fields starting with the
 * path and the accept header. The cases cover version comparison, package signatures, request
 * headers, error statuses, redirects, certificate authorities, trying endpoints in order and host
 * name checks. The fixture tests share one server and signing key set up by HttpsFixture. The last
 * test builds its own server and certificate so that the name in the certificate differs from the
 * address the client connects to.
 */
#include <gtest/gtest.h>

#include "https_fixture.h"
#include "shell/updater/updater.h"

namespace tessary::updater {
namespace {

using namespace tessary::updater::testing;

class UpdaterHttps : public HttpsFixture {};

// A failed create is reported with its error text without stopping the test.
Updater make(UpdaterConfig c) {
  auto u = Updater::create(std::move(c));
  EXPECT_TRUE(u.ok()) << u.error();
  return std::move(u).value();
}

TEST_F(UpdaterHttps, OffersNothingWhenNoNewerReleaseIsPublished) {
  // Each is treated as not newer: an equal version, an older one, and one that differs only by the
  // "+rebuild" suffix.
  for (const char* version : {"1.0.30", "1.0.29", "1.0.30+rebuild"}) {
    publish(version, random_bytes(1000));
    auto found = make(config()).check();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
  // With nothing offered, no download request follows the manifest requests.
  for (const std::string& r : seen()) EXPECT_TRUE(r.starts_with("/updates/latest.json\t")) << r;
}

TEST_F(UpdaterHttps, DownloadsAndVerifiesANewerRelease) {
  const auto package = random_bytes(300'000);
  publish("1.0.31", package);
  const Updater u = make(config());
  auto found = u.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.31");
  auto bytes = u.download(**found);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, package);
  EXPECT_TRUE(u.verify(*bytes, **found).ok());
  const auto r = seen();
  ASSERT_EQ(r.size(), 2u);
  // The second request is the download, sent with application/octet-stream as its accept header by
  // default.
  EXPECT_EQ(r[1], "/files/installer.sh\tapplication/octet-stream\tupdater-test/1");
}

TEST_F(UpdaterHttps, AConfiguredAcceptHeaderIsKept) {
  publish("1.0.31", random_bytes(100));
  UpdaterConfig c = config();
  // A configured accept header replaces the default on the download request.
  c.headers = {"accept: application/x-custom"};
  const Updater u = make(c);
  auto found = u.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  ASSERT_TRUE(u.download(**found).ok());
  EXPECT_EQ(seen().back(), "/files/installer.sh\tapplication/x-custom\tupdater-test/1");
}

TEST_F(UpdaterHttps, APackageSignedByAnotherKeyFailsVerification) {
  // The download itself succeeds; only verify rejects the foreign signature.
  publish("1.0.31", random_bytes(1000), "installer.sh", stranger_.get());
  const Updater u = make(config());
  auto found = u.check();
  ASSERT_TRUE(found.ok() && found->has_value());
  auto bytes = u.download(**found);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_FALSE(u.verify(*bytes, **found).ok());
}

TEST_F(UpdaterHttps, FailsOnErrorStatusesAndUnsafeTransport) {
  publish("1.0.31", random_bytes(100));
  const Updater u = make(config());
  auto found = u.check();
  ASSERT_TRUE(found.ok() && found->has_value());

  struct Case {
    const char* what;
    std::string url;
    const char* expected_text;
  } cases[] = {
      {"missing file", server_->url("/files/nothing-here.sh"), "status 404"},
      {"redirect to plain http", server_->url("/redirect?to=http://127.0.0.1:" +
                                              std::to_string(server_->port()) + "/files/installer.sh"),
       ""},
  };
  for (const Case& c : cases) {
    Update update = **found;
    update.download_url = c.url;
    auto bytes = u.download(update);
    ASSERT_FALSE(bytes.ok()) << c.what;
    EXPECT_NE(bytes.error().find(c.expected_text), std::string::npos) << c.what << ": " << bytes.error();
  }
  // A redirect that stays on https is followed.
  Update redirected = **found;
  redirected.download_url = server_->url("/redirect?to=" + server_->url("/files/installer.sh"));
  EXPECT_TRUE(u.download(redirected).ok());
}

TEST_F(UpdaterHttps, CheckFailuresAreErrors) {
  publish("1.0.31", random_bytes(100));
  struct Case {
    const char* what;
    UpdaterConfig config;
  };
  UpdaterConfig unreachable = config({"https://127.0.0.1:" + std::to_string(closed_port()) + "/updates/latest.json"});
  UpdaterConfig missing = config({server_->url("/nothing/updates/latest.json")});
  UpdaterConfig untrusted = config();
  TempDir other;
  // An authority from a separate PKI that did not issue the server's certificate.
  untrusted.ca_file = make_pki(other.path(), "IP:127.0.0.1").ca_file.string();  // not the issuer
  UpdaterConfig system_store = config();
  // An empty ca_file leaves only the system's authorities, which do not include the test
  // authority, so the check fails.
  system_store.ca_file.clear();
  Case cases[] = {{"unreachable", unreachable}, {"404", missing}, {"another authority", untrusted},
                  {"the system's authorities", system_store}};
  for (Case& c : cases) {
    auto found = make(std::move(c.config)).check();
    EXPECT_FALSE(found.ok()) << c.what;
  }
  publish_manifest("{ this is not json");
  EXPECT_FALSE(make(config()).check().ok()) << "broken manifest";
}

TEST_F(UpdaterHttps, TriesEndpointsInOrder) {
  publish("1.0.31", random_bytes(100));
  const std::string dead = "https://127.0.0.1:" + std::to_string(closed_port()) + "/updates/latest.json";
  // The first endpoint fails and the second still yields the update.
  auto found = make(config({dead, manifest_url()})).check();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found->has_value());
}

// A server whose certificate names another host is refused even though its
// authority is trusted.
TEST(UpdaterTls, ChecksTheHostName) {
  TempDir dir;
  // The certificate names only updates.example, while the client connects to the server's own
  // address.
  const TestPki pki = make_pki(dir.path() / "pki", "DNS:updates.example");
  fs::create_directories(dir.path() / "www" / "updates");
  // The manifest version is older, so a fetch that got through would report no update rather than
  // an error; the error must come from the connection.
  write_text(dir.path() / "www" / "updates" / "latest.json", R"({"version":"1.0.29","platforms":{}})");
  HttpsServer server(dir.path() / "www", pki, dir.path() / "requests.log");
  ASSERT_TRUE(server.started());
  SigningKey key(dir.path() / "key");
  UpdaterConfig c;
  c.endpoints = {server.url("/updates/latest.json")};
  c.pubkey = key.pubkey_text();
  c.current_version = "1.0.30";
  c.ca_file = pki.ca_file.string();
  auto found = make(c).check();
  ASSERT_FALSE(found.ok());
  // An empty request log shows the refusal happened during the TLS handshake.
  EXPECT_TRUE(requests(dir.path() / "requests.log").empty()) << "no request got past the handshake";
}

}  // namespace
}  // namespace tessary::updater
