// The updater as a service of the real shell (needs an X display).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app_context.h"
#include "shell/builder.h"
#include "shell/updater/plugin.h"
#include "shell/updater/updater.h"

namespace tessary {
namespace {

class UpdaterPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/desktop.sh)";
  }
  static shell::AppConfig config() {
    shell::AppConfig c = config::app_context();
    c.identity.identifier = "com.morwick.tessary-updater-test-" + std::to_string(getpid());
    c.windows.clear();
    return c;
  }
};

TEST_F(UpdaterPlugin, GivesAnUpdaterWithTheConfiguredSettings) {
  shell::AppConfig c = config();
  const nlohmann::json settings = c.plugins.at("updater");
  auto app = shell::Builder().updater(updater::plugin()).build(std::move(c));
  ASSERT_TRUE(app.ok()) << app.error();

  auto u = updater::updater_for(**app);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->config().endpoints, settings.at("endpoints").get<std::vector<std::string>>());
  EXPECT_EQ(u->config().pubkey, settings.at("pubkey").get<std::string>());
  EXPECT_EQ(u->config().current_version, "1.0.30");
  EXPECT_EQ(u->config().user_agent, "Tessary/1.0.30");
}

TEST_F(UpdaterPlugin, UnusableSettingsFailEveryCheckNotTheStart) {
  struct Case {
    const char* what;
    nlohmann::json settings;
  } cases[] = {
      {"a bad key", {{"endpoints", {"https://updates.example/updates/latest.json"}}, {"pubkey", "bad"}}},
      {"plain http", {{"endpoints", {"http://updates.example/updates/latest.json"}},
                      {"pubkey", config().plugins.at("updater").at("pubkey")}}},
      {"no settings", nullptr},
  };
  for (Case& k : cases) {
    shell::AppConfig c = config();
    c.plugins["updater"] = k.settings;
    auto app = shell::Builder().updater(updater::plugin()).build(std::move(c));
    ASSERT_TRUE(app.ok()) << k.what << ": " << app.error();
    EXPECT_FALSE(updater::updater_for(**app).ok()) << k.what;
  }
  auto bare = shell::Builder().build(config());
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_FALSE(updater::updater_for(**bare).ok()) << "no updater registered";
}

}  // namespace
}  // namespace tessary
