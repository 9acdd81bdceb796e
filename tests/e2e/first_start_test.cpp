// A user's first minutes with the program: the first start, then copies in
// other applications.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scenario.h"

namespace tessary::e2e {
namespace {

TEST_F(Scenario, FirstStartOnCleanHome) {
  start();
  EXPECT_TRUE(eventually([&] { return session.find_file("history.sqlite").has_value(); }, 30s))
      << "no history database under " << session.home();
  EXPECT_TRUE(eventually(tray_has_icon, 60s)) << "no icon embedded in the tray host";
  EXPECT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "ctrl+shift+v is still free for other clients";
  EXPECT_EQ(visible_top_levels(session.pid()), 0) << "a window is showing after a plain start";
  EXPECT_TRUE(session.running());
}

TEST_F(Scenario, CopiesInOtherApplicationsBecomeClips) {
  start();
  start_field();

  copy("e2e plain words");
  EXPECT_EQ(await_row("SELECT kind FROM clips WHERE text = 'e2e plain words'", "text"), "text");

  own_with_targets({"text/html=<p>e2e <b>bold</b> words</p>", "UTF8_STRING=e2e bold words"});
  EXPECT_EQ(await_row("SELECT kind, instr(html, '<b>bold</b>') > 0 FROM clips WHERE text = 'e2e bold words'",
                      "text|1"),
            "text|1");

  auto file = session.home() / "docs" / "report.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "quarterly";
  own_with_xclip("text/uri-list", "file://" + file.string() + "\r\n");
  EXPECT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'file' AND instr(file_paths, '" + file.string() +
                          "') > 0",
                      "1"),
            "1");

  auto png = testing::run_output({"convert", "-size", "24x16", "xc:red", "png:-"});
  ASSERT_TRUE(png) << "ImageMagick could not make a PNG";
  own_with_xclip("image/png", *png);
  EXPECT_EQ(await_row("SELECT width, height FROM clips WHERE kind = 'image'", "24|16"), "24|16");

  // A password manager's copy, then an ordinary one: once the ordinary one
  // is stored, the secret had its chance and must not be there.
  own_with_targets({"UTF8_STRING=e2e-hunter2-secret", "x-kde-passwordManagerHint=secret"});
  auto offered = testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
  ASSERT_EQ(offered.value_or(""), "e2e-hunter2-secret") << "the secret was not on the clipboard";
  own_with_xclip("UTF8_STRING", "e2e after the secret");
  EXPECT_EQ(await_row("SELECT kind FROM clips WHERE text = 'e2e after the secret'", "text"), "text");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'hunter2') > 0 OR instr(html, 'hunter2') > 0"),
            "0");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips"), "5");
  EXPECT_FALSE(session.log_contains("hunter2")) << "the secret reached a log";
}

}  // namespace
}  // namespace tessary::e2e
