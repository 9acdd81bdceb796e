#include "https_fixture.h"

#include <sodium.h>

namespace tessary::updater::testing {

std::unique_ptr<TempDir> HttpsFixture::dir_;
std::unique_ptr<SigningKey> HttpsFixture::key_;
std::unique_ptr<SigningKey> HttpsFixture::stranger_;
TestPki HttpsFixture::pki_;
std::unique_ptr<HttpsServer> HttpsFixture::server_;

void HttpsFixture::SetUpTestSuite() {
  ASSERT_GE(sodium_init(), 0);
  dir_ = std::make_unique<TempDir>();
  key_ = std::make_unique<SigningKey>(dir_->path() / "key");
  stranger_ = std::make_unique<SigningKey>(dir_->path() / "stranger");
  pki_ = make_pki(dir_->path() / "pki", "IP:127.0.0.1,DNS:localhost");
  fs::create_directories(dir_->path() / "www" / "updates");
  fs::create_directories(dir_->path() / "www" / "files");
  server_ = std::make_unique<HttpsServer>(dir_->path() / "www", pki_, dir_->path() / "requests.log");
  ASSERT_TRUE(server_->started()) << "the test HTTPS server did not start";
}

void HttpsFixture::TearDownTestSuite() {
  // The server goes first since it serves from the folder, and the folder is removed last.
  server_.reset();
  stranger_.reset();
  key_.reset();
  dir_.reset();
}

void HttpsFixture::SetUp() {
  ASSERT_TRUE(server_ && server_->started());
  std::error_code ec;
  fs::remove(dir_->path() / "www" / "updates" / "latest.json", ec);
  // Requests logged by earlier tests are counted so that seen can skip them.
  seen_before_ = requests(dir_->path() / "requests.log").size();
}

void HttpsFixture::publish(const std::string& version, const std::vector<std::uint8_t>& package,
                           const std::string& name, const SigningKey* signer, const std::string& installer) {
  const fs::path file = dir_->path() / "www" / "files" / name;
  write_bytes(file, package);
  // With no signer the trusted key signs; passing another key signs with it while config still
  // carries the trusted key's public key.
  const std::string signature = (signer ? signer : key_.get())->sign_base64(file);
  // The manifest is built by plain string joining with no escaping, so version, name and installer
  // must hold no quotes or backslashes.
  publish_manifest(R"({"version":")" + version + R"(","notes":"test release","platforms":{")" +
                   current_target() + R"(":{"url":")" + server_->url("/files/" + name) +
                   R"(","signature":")" + signature + R"(","installer":")" + installer + R"("}}})");
}

void HttpsFixture::publish_manifest(const std::string& json) {
  write_text(dir_->path() / "www" / "updates" / "latest.json", json);
}

UpdaterConfig HttpsFixture::config(std::vector<std::string> endpoints) const {
  UpdaterConfig c;
  // No endpoints means the single manifest URL of this server.
  c.endpoints = endpoints.empty() ? std::vector<std::string>{manifest_url()} : std::move(endpoints);
  c.pubkey = key_->pubkey_text();
  c.current_version = "1.0.30";
  c.user_agent = "updater-test/1";
  c.ca_file = pki_.ca_file.string();
  c.temp_root = dir_->path();
  return c;
}

std::vector<std::string> HttpsFixture::seen() const {
  auto all = requests(dir_->path() / "requests.log");
  // Drops the first seen_before_ entries, which relies on the log only growing during a test.
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen_before_), all.end());
}

}  // namespace tessary::updater::testing
