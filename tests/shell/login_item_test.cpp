/*
 * Checks the autostart support: how a program path is quoted for a desktop entry's Exec line, how
 * a LoginItem writes, reads back and removes its entry file, and where that file goes when no path
 * is given.
 */
#include "shell/login_item.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tessary::shell {
namespace {

TEST(LoginItem, ExecQuoting) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/usr/bin/tessary", "/usr/bin/tessary"},
      {"/opt/My Apps/tessary", "\"/opt/My Apps/tessary\""},
      {"100%", "\"100%%\""},
      {"a\"b", "\"a\\\\\"b\""},
      {"$HOME", "\"\\\\$HOME\""},
      {"", "\"\""},
  };
  // A path with a space or another reserved character is wrapped in quotes, % is doubled, and a
  // quote or $ gets a backslash that is itself doubled, so a"b must come out as "a\\"b" in the
  // file; an empty path still yields a quoted empty pair.
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quote(c.in), c.out) << c.in;
}

TEST(LoginItem, EnableQueryDisable) {
  char tmpl[] = "/tmp/tessary-autostart-XXXXXX";
  // mkdtemp fills in the XXXXXX of tmpl in place, so each run gets its own directory; the
  // autostart subdirectory does not exist yet, so enable has to create it before writing.
  std::filesystem::path dir = mkdtemp(tmpl);
  auto entry = dir / "autostart" / "com.morwick.tessary.desktop";
  LoginItem item(entry, "Tessary", "/opt/My Apps/tessary", {});

  EXPECT_EQ(item.is_enabled().value(), false);
  ASSERT_TRUE(item.enable().ok());
  EXPECT_EQ(item.is_enabled().value(), true);
  std::ifstream in(entry);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/tessary\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  // An entry the user switched off in the desktop's settings counts as off.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(item.is_enabled().value(), false);

  ASSERT_TRUE(item.disable().ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(item.is_enabled().value(), false);
  EXPECT_TRUE(item.disable().ok()) << "disabling twice is fine";
  std::filesystem::remove_all(dir);
}

TEST(LoginItem, DefaultEntryFollowsXdgConfigHome) {
  setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
  EXPECT_EQ(LoginItem::default_entry("com.morwick.tessary"), "/srv/cfg/autostart/com.morwick.tessary.desktop");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/u", 1);
  // With the relative value ignored, the entry falls back to HOME/.config/autostart, named from
  // the id plus .desktop.
  EXPECT_EQ(LoginItem::default_entry("x"), "/home/u/.config/autostart/x.desktop");
}

}  // namespace
}  // namespace tessary::shell
