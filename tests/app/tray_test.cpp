/*
 * Tests build_tray through the test host. It checks the menu items and their order, the icon's PNG
 * header, click handling by exact item id, the shell's error text, and the message printed when
 * the desktop has no tray. SetUp manages the app state before building the tray.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app/panel/tray_menu.h"

namespace tessary {
namespace {

using testing_support::AppTest;

class TrayTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    manage_state();
    ASSERT_TRUE(build_tray(*app_));
  }
};

// Reads four bytes starting at at as a big-endian unsigned integer, the byte order of PNG header
// fields. b must hold at least at + 4 bytes.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST_F(TrayTest, MenuHasItsThreeItemsAroundOneSeparator) {
  auto tray = host_->tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->id, "tray");
  EXPECT_EQ(tray->tooltip, "Tessary");
  EXPECT_TRUE(tray->menu_on_left_click);
  // The count is four because the separator is an entry too, with an empty id and empty text.
  ASSERT_EQ(tray->menu.size(), 4u);
  const std::vector<TrayItem> expected = {
      {"open", "Open Tessary", std::nullopt},
      {"settings", "Settings\u2026", "CmdOrCtrl+,"},
      {"", "", std::nullopt},
      {"quit", "Quit Tessary", "CmdOrCtrl+Q"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tray->menu[i].id, expected[i].id);
    EXPECT_EQ(tray->menu[i].text, expected[i].text);
    EXPECT_EQ(tray->menu[i].accelerator, expected[i].accelerator);
  }
  // A PNG of 32 by 32, 8-bit RGBA.
  const auto& png = tray->icon_png;
  // The checks below read up to byte 25, which lies within this bound.
  ASSERT_GT(png.size(), 33u);
  // Bytes 1 to 3 of the PNG signature spell "PNG"; byte 0 is not compared.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // The IHDR chunk follows the 8-byte signature and its own 4-byte length and 4-byte type, so
  // width sits at offset 16 and height at offset 20.
  EXPECT_EQ(be32(png, 16), 32u);
  EXPECT_EQ(be32(png, 20), 32u);
  // Offset 24 is the bit depth (8) and offset 25 the colour type, where 6 means RGBA.
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
}

TEST_F(TrayTest, OpenShowsThePanelWithoutPasteTarget) {
  host_->click_tray_item("open");
  EXPECT_TRUE(panel_->visible());
  EXPECT_FALSE(app_->state().paste_target.snapshot().has_value());
  // Opening sends exactly one event, "panel-shown".
  EXPECT_EQ(host_->events().names(), std::vector<std::string>{"panel-shown"});
}

TEST_F(TrayTest, SettingsHidesPanelAndOpensGeneralTab) {
  panel_->set_visible(true);
  host_->click_tray_item("settings");
  EXPECT_FALSE(panel_->visible());
  auto created = host_->created_windows();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].url, "index.html#settings/general");
}

TEST_F(TrayTest, QuitEndsWithCodeZeroAndOtherIdsDoNothing) {
  // Ids that differ in case, carry a trailing space, are empty or name the tray itself match no
  // item: no exit, no window, and the panel stays hidden.
  for (const char* id : {"Quit", "quit ", "", "tray"}) host_->click_tray_item(id);
  EXPECT_FALSE(host_->exit_code().has_value());
  EXPECT_TRUE(host_->created_windows().empty());
  EXPECT_FALSE(panel_->visible());
  host_->click_tray_item("quit");
  // Only the exact id "quit" sets an exit code, and that code is 0.
  EXPECT_EQ(host_->exit_code(), 0);
}

TEST_F(TrayTest, FailureIsTheShellsError) {
  host_->fail_tray(true);
  Status s = build_tray(*app_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "the tray icon cannot be created");
}

// Without a tray the user learns how to open the panel: by the shortcut in
// use when it is said, written as keys, or by running the program again.
TEST_F(TrayTest, NoTraySaysTheShortcutInUseAndTheCommand) {
  auto tray = host_->tray();
  ASSERT_TRUE(tray.has_value());
  // on_no_host is a callback stored on the tray, run when the desktop has no tray to show it in.
  ASSERT_TRUE(tray->on_no_host);
  // CommandOrControl, cmdorctrl and Control become Ctrl; KeyC becomes C and Digit1 becomes 1.
  // Other parts keep their text.
  const struct {
    const char* accelerator;
    const char* keys;
  } cases[] = {
      {"CommandOrControl+Shift+V", "Ctrl+Shift+V"},
      {"Control+Alt+KeyC", "Ctrl+Alt+C"},
      {"Super+Shift+Digit1", "Super+Shift+1"},
      {"cmdorctrl+shift+v", "Ctrl+Shift+V"},
      {"Alt+Space", "Alt+Space"},
      {"F9", "F9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    // The shortcut changes after the tray was built, yet the message follows each change, so the
    // keys are read when the callback runs.
    app_->state().settings.with([&](auto& s) { s.shortcut = c.accelerator; });
    ::testing::internal::CaptureStderr();
    tray->on_no_host();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tessary: there is no tray on this desktop, so Tessary shows no icon and runs on in the "
                   "background: press " + std::string(c.keys) + " or run " + program_command() +
                   " again to open the panel\n");
  }
}

}  // namespace
}  // namespace tessary
