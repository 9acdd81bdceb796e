/*
 * Tests register_panel_shortcut and apply_screen_sharing on a test host where Alt+F1 is held
 * elsewhere and SetUp has already registered the default shortcut. The cases of one test run in
 * order on the same host, so each starts from whatever the previous case left registered.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app/panel/panel_shortcut.h"

namespace tessary {
namespace {

using testing_support::AppTest;
using Strings = std::vector<std::string>;

class ShortcutTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    host_->hold_elsewhere("Alt+F1");
    // Every test starts with the default registered, so any new shortcut must first replace it.
    ASSERT_TRUE(register_panel_shortcut(*app_, "CommandOrControl+Shift+V"));
  }
};

TEST_F(ShortcutTest, RegistersExactlyOneShortcut) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
    Strings registered;
  };
  // Accepted texts are registered as given, not normalized, as the lower-case case shows. An
  // invalid text leaves the last registered shortcut in place. A held one leaves nothing
  // registered, because the old shortcut was already unregistered.
  const std::vector<Case> cases = {
      {"commandorcontrol+shift+v", std::nullopt, {"commandorcontrol+shift+v"}},
      {"Control+Shift+KeyV", std::nullopt, {"Control+Shift+KeyV"}},
      {"CommandOrControl+Shift+V", std::nullopt, {"CommandOrControl+Shift+V"}},
      // The same text again: unregistered first, so it registers cleanly.
      {"CommandOrControl+Shift+V", std::nullopt, {"CommandOrControl+Shift+V"}},
      {"Ctrl+", "\u201cCtrl+\u201d isn't a valid shortcut.", {"CommandOrControl+Shift+V"}},
      {"Ctrl+Shift", "\u201cCtrl+Shift\u201d isn't a valid shortcut.", {"CommandOrControl+Shift+V"}},
      {"V+Ctrl", "\u201cV+Ctrl\u201d isn't a valid shortcut.", {"CommandOrControl+Shift+V"}},
      {"Alt+F1", "That shortcut is already used by another app.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Status s = register_panel_shortcut(*app_, c.text);
    EXPECT_EQ(s.ok(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(s.error(), *c.error);
    }
    EXPECT_EQ(host_->registered_shortcuts(), c.registered);
  }
}

TEST_F(ShortcutTest, UnregisterFailureIsReportedInItsOwnWords) {
  // When unregistering fails, its own message is returned, the old shortcut stays registered and
  // the new one is never tried.
  host_->fail_unregistering("the display connection is gone");
  Status s = register_panel_shortcut(*app_, "Ctrl+Alt+H");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "the display connection is gone");
  EXPECT_EQ(host_->registered_shortcuts(), Strings{"CommandOrControl+Shift+V"});
}

TEST_F(ShortcutTest, ScreenSharingProtectsThePanelUnlessShown) {
  // false means the panel is hidden from screen sharing, so content protection goes on; true turns
  // it off.
  apply_screen_sharing(*app_, false);
  EXPECT_EQ(panel_->content_protected(), true);
  apply_screen_sharing(*app_, true);
  EXPECT_EQ(panel_->content_protected(), false);
  host_->remove_window("main");
  apply_screen_sharing(*app_, false);  // no panel: nothing to do, nothing reported
  // The panel_ handle kept from before the removal still reads false, so the call made no change.
  EXPECT_EQ(panel_->content_protected(), false);
}

}  // namespace
}  // namespace tessary
