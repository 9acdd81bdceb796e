#pragma once
// One loopback HTTPS server (with its own certificate authority) and one
// signing key for a whole test suite; each test publishes its own release.

#include <gtest/gtest.h>

#include <memory>

#include "shell/updater/updater.h"
#include "support.h"

namespace tessary::updater::testing {

class HttpsFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Publishes `package` under /files/<name> with a manifest offering it as
  // `version`; `signer` null means signed with the configured key.
  void publish(const std::string& version, const std::vector<std::uint8_t>& package,
               const std::string& name = "installer.sh", const SigningKey* signer = nullptr,
               const std::string& installer = "sh");
  void publish_manifest(const std::string& json);
  UpdaterConfig config(std::vector<std::string> endpoints = {}) const;
  std::string manifest_url() const { return server_->url("/updates/latest.json"); }
  // Requests seen by the server since this test began.
  std::vector<std::string> seen() const;

  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<SigningKey> key_;
  static std::unique_ptr<SigningKey> stranger_;
  static TestPki pki_;
  static std::unique_ptr<HttpsServer> server_;
  std::size_t seen_before_ = 0;
};

}  // namespace tessary::updater::testing
