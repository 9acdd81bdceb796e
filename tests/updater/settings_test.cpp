/*
 * Tests `config_from_settings`, which turns the plugin's JSON settings and the running version
 * into an `UpdaterConfig`. It passes endpoints and pubkey through and turns each header entry into
 * one "Name: value" line.
 */
#include "shell/updater/settings.h"

#include <gtest/gtest.h>

namespace tessary::updater {
namespace {

using nlohmann::json;

TEST(UpdaterSettings, ReadsTheConfiguredEndpointsKeyAndHeaders) {
  const json settings = {{"endpoints", {"https://a.example/updates/latest.json", "https://b.example/u.json"}},
                         {"pubkey", "dW50cnVzdGVk"},
                         {"headers", {{"Authorization", "Bearer x"}, {"X-Channel", "stable"}}}};
  auto c = config_from_settings(settings, "1.0.30");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->endpoints, (std::vector<std::string>{"https://a.example/updates/latest.json",
                                                    "https://b.example/u.json"}));
  EXPECT_EQ(c->pubkey, "dW50cnVzdGVk");
  EXPECT_EQ(c->current_version, "1.0.30");
  // The header object {"X-Channel": "stable"} becomes the single line "X-Channel: stable".
  EXPECT_EQ(c->headers, (std::vector<std::string>{"Authorization: Bearer x", "X-Channel: stable"}));
}

TEST(UpdaterSettings, RejectsIncompleteSettings) {
  // The cases are null, an array, no endpoints, an empty list, a non-string entry, a single string
  // instead of a list, no pubkey, a numeric pubkey, headers given as an array, and a non-string
  // header value.
  const json cases[] = {
      nullptr,
      json::array(),
      {{"pubkey", "k"}},
      {{"endpoints", json::array()}, {"pubkey", "k"}},
      {{"endpoints", {1}}, {"pubkey", "k"}},
      {{"endpoints", "https://a.example/updates/latest.json"}, {"pubkey", "k"}},
      {{"endpoints", {"https://a.example/updates/latest.json"}}},
      {{"endpoints", {"https://a.example/updates/latest.json"}}, {"pubkey", 5}},
      {{"endpoints", {"https://a.example/updates/latest.json"}}, {"pubkey", "k"}, {"headers", {"x"}}},
      {{"endpoints", {"https://a.example/updates/latest.json"}}, {"pubkey", "k"}, {"headers", {{"X", 1}}}},
  };
  for (const json& s : cases) EXPECT_FALSE(config_from_settings(s, "1.0.30").ok()) << s.dump();
}

}  // namespace
}  // namespace tessary::updater
