/*
 * Checks which shell commands a page may call, judged by the command name, the calling window's
 * label and whether the page is local. One table-driven suite runs the shipped permission tables
 * through CommandAcl; a hand-built table shows how grants, denials and the local-only flag
 * combine; further tests cover the error texts, the URL patterns the opener accepts and the glob
 * matcher those patterns rely on.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include "permission_tables.h"

namespace tessary::shell {
namespace {

// One row of the table: a command, the window label it comes from, whether the page is local, and
// the answer expected.
struct Case {
  const char* command;
  const char* label;
  bool local;
  Access expected;
};

// gtest calls this to print a failing parameter, so a failure names the row instead of dumping raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.command << " from " << c.label << (c.local ? "" : " (remote)");
}

class ApplicationGrants : public ::testing::TestWithParam<Case> {};

TEST_P(ApplicationGrants, Decide) {
  // Built once and shared by every row, since the shipped tables do not change between cases.
  static const CommandAcl acl(config::permission_tables());
  const auto& c = GetParam();
  EXPECT_EQ(acl.check(c.command, c.label, c.local), c.expected)
      << c.command << " from " << c.label << (c.local ? " (local)" : " (remote)");
}

constexpr auto kAllowed = Access::kAllowed;
constexpr auto kRefused = Access::kNotAllowed;
constexpr auto kUnknown = Access::kNotFound;

// A known operation without a grant gives kNotAllowed, while only a module or operation that does
// not exist gives kNotFound. Labels are compared exactly, so Main is refused, and a remote page is
// refused even for commands its window may call locally.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationGrants,
    ::testing::Values(
        // What the page uses, from both windows.
        Case{"plugin:window|close", "settings", true, kAllowed}, Case{"plugin:window|close", "main", true, kAllowed},
        Case{"plugin:window|start_dragging", "main", true, kAllowed},
        Case{"plugin:app|version", "settings", true, kAllowed}, Case{"plugin:event|listen", "main", true, kAllowed},
        Case{"plugin:event|emit", "main", true, kAllowed}, Case{"plugin:opener|open_url", "main", true, kAllowed},
        Case{"plugin:window|is_visible", "main", true, kAllowed},
        Case{"plugin:window|internal_toggle_maximize", "main", true, kAllowed},
        Case{"plugin:webview|internal_toggle_devtools", "main", true, kAllowed},
        Case{"plugin:tray|set_tooltip", "main", true, kAllowed},
        // What the native core keeps to itself.
        Case{"plugin:window|set_always_on_top", "main", true, kRefused},
        Case{"plugin:window|hide", "main", true, kRefused}, Case{"plugin:window|show", "settings", true, kRefused},
        Case{"plugin:window|set_content_protected", "main", true, kRefused},
        Case{"plugin:login-item|enable", "main", true, kRefused},
        Case{"plugin:global-shortcut|register", "settings", true, kRefused},
        Case{"plugin:process|exit", "main", true, kRefused}, Case{"plugin:process|restart", "main", true, kRefused},
        Case{"plugin:updater|check", "main", true, kRefused},
        Case{"plugin:webview|create_webview", "main", true, kRefused},
        Case{"plugin:app|app_hide", "main", true, kRefused},
        Case{"plugin:opener|open_path", "main", true, kRefused},
        // Another label, or a page from elsewhere, gets nothing.
        Case{"plugin:window|close", "other", true, kRefused}, Case{"plugin:app|version", "Main", true, kRefused},
        Case{"plugin:window|close", "main", false, kRefused}, Case{"plugin:app|version", "settings", false, kRefused},
        // Operations no module has.
        Case{"plugin:window|fly", "main", true, kUnknown}, Case{"plugin:nothing|close", "main", true, kUnknown},
        Case{"get_history", "main", true, kUnknown}, Case{"plugin:window", "main", true, kUnknown}));

// Capability a is local-only and grants the module's default list (close and hide) plus
// start_dragging; b denies hide to main; c grants hide to main and other without the local-only
// flag. Hide from main is refused because b's denial outweighs both a and c, while hide from a
// remote other is allowed, since b does not name other and c reaches remote pages.
TEST(Permissions, DenialWinsOverAnyGrant) {
  PermissionTables t;
  t.modules.push_back({"window", {"close", "hide", "start_dragging"}, {"close", "hide"}});
  t.capabilities.push_back({"a", {"main"}, true, {"window:default", "window:allow-start-dragging"}});
  t.capabilities.push_back({"b", {"main"}, false, {"window:deny-hide"}});
  t.capabilities.push_back({"c", {"main", "other"}, false, {"window:allow-hide"}});
  CommandAcl acl(t);
  EXPECT_EQ(acl.check("plugin:window|close", "main", true), Access::kAllowed);
  EXPECT_EQ(acl.check("plugin:window|start_dragging", "main", true), Access::kAllowed);
  EXPECT_EQ(acl.check("plugin:window|hide", "main", true), Access::kNotAllowed);
  EXPECT_EQ(acl.check("plugin:window|hide", "other", false), Access::kAllowed);
  // A local-only grant does not reach a remote page; a grant without the restriction does.
  EXPECT_EQ(acl.check("plugin:window|close", "main", false), Access::kNotAllowed);
}

TEST(Permissions, Texts) {
  // The texts are compared character for character; the invalid-args form puts the key and the
  // command in backticks.
  EXPECT_EQ(not_allowed_text("plugin:window|hide"), "Command plugin:window|hide not allowed by ACL");
  EXPECT_EQ(not_found_text("plugin:window|fly"), "Command plugin:window|fly not found");
  EXPECT_EQ(invalid_args_text("plugin:opener|open_url", "url", "missing required key url"),
            "invalid args `url` for command `plugin:opener|open_url`: missing required key url");
}

TEST(Permissions, OpenerPatterns) {
  auto t = config::permission_tables();
  // A URL is accepted if any pattern in the shipped list matches it.
  auto accepted = [&](std::string_view url) {
    for (const auto& p : t.opener_urls)
      if (glob_match(p, url)) return true;
    return false;
  };
  for (const char* url : {"https://example.org/a?b", "http://x", "mailto:a@b.c", "tel:+123"})
    EXPECT_TRUE(accepted(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTPS://x", " https://x",
                          "app://localhost/", "https:/x", "smb://host/share"})
    EXPECT_FALSE(accepted(url)) << url;
}

TEST(Permissions, GlobMatch) {
  // A star matches any run of characters, including none, while the pattern has to cover the whole
  // string, so a*c fails on abcd and abc fails on ab; a doubled star behaves like a single one.
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("a*c", "abbbc"));
  EXPECT_TRUE(glob_match("a*b*c", "aXbYbZc"));
  EXPECT_FALSE(glob_match("a*c", "abcd"));
  EXPECT_FALSE(glob_match("abc", "ab"));
  EXPECT_TRUE(glob_match("**x", "yyx"));
}

}  // namespace
}  // namespace tessary::shell
