// The updater as a service of the real shell (needs an X display).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app_context.h"
#include "prerequisite.h"
#include "shell/builder.h"
#include "shell/updater/plugin.h"
#include "shell/updater/updater.h"

namespace tessary {
namespace {

// A real minisign public key file, as base64.
constexpr const char* kPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzQ0MTI1MDMzMzc1RUI2NApSV1JrNjNVekF5VkJkRnZvYjQ3Y0RvbXdKKzRw"
    "WUdyY0RSNFpmZUx2V3FGbG93aU9qdXZHY3d4TAo=";

// Builds a real shell app with the updater plugin and checks what `updater_for` and `configured`
// report.
class UpdaterPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs an X display, so none runs without DISPLAY set.
    SKIP_OR_FAIL_UNLESS(std::getenv("DISPLAY")) << "needs an X display (run under scripts/desktop.sh)";
  }
  static shell::AppConfig config() {
    shell::AppConfig c = config::app_context();
    // The process id is added to the identifier so that runs in separate processes get distinct
    // identifiers.
    c.identity.identifier = "com.morwick.tessary-updater-test-" + std::to_string(getpid());
    // No windows are configured; only the plugin services are under test.
    c.windows.clear();
    return c;
  }
};

TEST_F(UpdaterPlugin, GivesAnUpdaterWithTheConfiguredSettings) {
  shell::AppConfig c = config();
  const nlohmann::json settings = {{"endpoints", {"https://updates.example/updates/latest.json"}}, {"pubkey", kPubkey}};
  c.plugins["updater"] = settings;
  auto app = shell::Builder().updater(updater::plugin()).build(std::move(c));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_TRUE(updater::configured(**app));

  auto u = updater::updater_for(**app);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->config().endpoints, settings.at("endpoints").get<std::vector<std::string>>());
  EXPECT_EQ(u->config().pubkey, settings.at("pubkey").get<std::string>());
  // The version and user agent come from `config::app_context()`, not from the plugin settings,
  // which give only endpoints and pubkey.
  EXPECT_EQ(u->config().current_version, "1.0.30");
  EXPECT_EQ(u->config().user_agent, "Tessary/1.0.30");
}

TEST_F(UpdaterPlugin, UnusableSettingsFailEveryCheckNotTheStart) {
  // Settings that are given but unusable still count as configured: each
  // check then says why it fails. Without settings nothing checks at all.
  struct Case {
    const char* what;
    nlohmann::json settings;
    bool configured;
  } cases[] = {
      {"a bad key", {{"endpoints", {"https://updates.example/updates/latest.json"}}, {"pubkey", "bad"}}, true},
      {"plain http", {{"endpoints", {"http://updates.example/updates/latest.json"}}, {"pubkey", kPubkey}}, true},
      {"no settings", nullptr, false},
  };
  // Building must succeed every time: bad settings show only when an updater is asked for.
  for (Case& k : cases) {
    shell::AppConfig c = config();
    c.plugins["updater"] = k.settings;
    auto app = shell::Builder().updater(updater::plugin()).build(std::move(c));
    ASSERT_TRUE(app.ok()) << k.what << ": " << app.error();
    EXPECT_FALSE(updater::updater_for(**app).ok()) << k.what;
    EXPECT_EQ(updater::configured(**app), k.configured) << k.what;
  }
  // A shell built without `updater(...)` offers no updater and does not count as configured.
  auto bare = shell::Builder().build(config());
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_FALSE(updater::updater_for(**bare).ok()) << "no updater registered";
  EXPECT_FALSE(updater::configured(**bare));
}

}  // namespace
}  // namespace tessary
