/*
 * Checks open_settings_window against the test host in three situations. A first call hides the
 * panel and creates one fixed-size, dark "settings" window whose URL fragment carries the tab. A
 * call while that window exists sends a "settings-tab" event with the tab as a JSON string, then
 * shows and focuses the window. A creation error is only printed to standard error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app/panel/settings_window.h"

namespace tessary {
namespace {

using testing_support::AppTest;

class SettingsWindowTest : public AppTest {};

TEST_F(SettingsWindowTest, FirstOpeningCreatesTheWindowOnTheTab) {
  // The empty tab shows that the URL keeps its trailing slash, giving "index.html#settings/" with
  // nothing after it.
  for (std::string tab : {"clipboard", ""}) {
    SCOPED_TRACE(tab);
    // Removing the window each round makes both iterations a first opening; otherwise the second
    // would take the already-open path.
    host_->remove_window("settings");
    panel_->set_visible(true);
    open_settings_window(*app_, tab);
    EXPECT_FALSE(panel_->visible());
    const NewWindow spec = host_->created_windows().back();
    EXPECT_EQ(spec.label, "settings");
    EXPECT_EQ(spec.url, "index.html#settings/" + tab);
    EXPECT_EQ(spec.title, "Tessary Settings");
    EXPECT_EQ(spec.size, (WindowSize{680, 600}));
    EXPECT_FALSE(spec.resizable);
    EXPECT_FALSE(spec.minimizable);
    EXPECT_FALSE(spec.maximizable);
    EXPECT_TRUE(spec.closable);
    EXPECT_EQ(spec.theme, "dark");
    EXPECT_TRUE(spec.center);
    // A newly created window gets only a focus call, with no separate show.
    EXPECT_EQ(host_->fake_window("settings")->calls(), std::vector<std::string>{"focus"});
  }
  // Neither first opening sends any event.
  EXPECT_TRUE(host_->events().events().empty());
}

TEST_F(SettingsWindowTest, OpenWindowIsToldTheTabInsteadOfReloaded) {
  open_settings_window(*app_, "general");
  auto window = host_->fake_window("settings");
  window->clear_calls();
  open_settings_window(*app_, "clip\"board");
  EXPECT_EQ(host_->created_windows().size(), 1u);
  // The payload is the tab as a JSON string: the quote inside clip"board is escaped, and the whole
  // is wrapped in quotes.
  EXPECT_EQ(host_->events().events(), (std::vector<EmittedEvent>{{"settings-tab", "\"clip\\\"board\""}}));
  EXPECT_EQ(window->calls(), (std::vector<std::string>{"show", "focus"}));
}

TEST_F(SettingsWindowTest, CreationFailureGoesToStandardErrorOnly) {
  host_->fail_window_creation("a window with label `settings` already exists");
  ::testing::internal::CaptureStderr();
  open_settings_window(*app_, "general");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "tessary: failed to open settings: a window with label `settings` already exists\n");
  // When creation fails, no window is left under the label to show or focus later.
  EXPECT_EQ(host_->fake_window("settings"), nullptr);
}

}  // namespace
}  // namespace tessary
