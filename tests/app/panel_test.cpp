/*
 * Tests of showing, hiding and refocusing the panel, driven through the App's free functions over
 * the fake host, the fake panel window and the fake window backend. Most tests register state with
 * manage_state, set up windows in the backend, call one or more panel functions, then check the
 * panel window's recorded calls, the emitted events, the paste target and the foreground window.
 * Cases inside one test share one App unless a case calls TearDown and SetUp itself. The logging
 * test also reads captured standard error.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app/panel/panel_events.h"
#include "app/panel/panel_window.h"
#include "app/panel/settings_window.h"

namespace tessary {
namespace {

using testing_support::AppTest;
using Strings = std::vector<std::string>;

// An empty subclass that gives these tests their own suite name over the AppTest fixture.
class PanelTest : public AppTest {};

// One window brought to the front before a show; recorded says whether show_panel must store its
// handle as the paste target, and if not the target must end up empty.
struct FrontCase {
  const char* name;
  std::u16string class_name;
  std::uint32_t process_id;
  bool has_window;
  bool recorded;
};

// The cases show that the taskbar and tray classes are matched case-sensitively ("shell_traywnd"
// is recorded), and that a process id of 0 does not stop the window from being recorded.
TEST_F(PanelTest, ShowRecordsOnlyOtherApplicationsOrdinaryWindows) {
  const std::vector<FrontCase> cases = {
      {"other app", u"Gedit", 4242, true, true},
      {"taskbar", u"Shell_TrayWnd", 4242, true, false},
      {"taskbar on another monitor", u"Shell_SecondaryTrayWnd", 4242, true, false},
      {"tray overflow", u"NotifyIconOverflowWindow", 4242, true, false},
      {"class differing in case", u"shell_traywnd", 4242, true, true},
      {"owner query failed", u"Gedit", 0, true, true},
      {"our own settings window", u"Tessary", 1000, true, false},
      {"nothing in front", u"", 0, false, false},
  };
  AppState& state = manage_state();
  platform::WindowHandle handle = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handle for each case, so a window added by an earlier case cannot satisfy this one.
    ++handle;
    panel_->set_visible(false);
    // Setting a target before the show means an empty expectation proves the show cleared it, not
    // that it was never set.
    state.paste_target.set(Focus{9999});  // every show overwrites it
    if (c.has_window) {
      backend_.windows.add_window({handle, c.class_name, u"t", c.process_id, 7});
      backend_.windows.activate(handle);
    } else {
      // Activating handle 0 leaves no window in front.
      backend_.windows.activate(0);
    }
    show_panel(*app_);
    std::optional<Focus> expected;
    if (c.recorded) expected = Focus{handle};
    EXPECT_EQ(state.paste_target.snapshot(), expected);
  }
}

// Each case gives the exact call sequence on the panel window. The width is 820 with the preview
// and 480 without. "protect on" goes with show_in_screen_sharing false.
TEST_F(PanelTest, HiddenPanelIsSizedPlacedShownAndAnnounced) {
  struct Case {
    const char* name;
    bool show_preview;
    bool sharing;
    std::optional<PanelPosition> saved;
    Strings calls;
  };
  // The monitors span x 0..1920 and 1920..3200. So 2000,300 lies on the second monitor and is
  // used, while 5000 and -10 lie on neither and the panel is centred.
  const std::vector<Case> cases = {
      {"preview, never moved", true, false, std::nullopt,
       {"protect on", "size 820x540", "center", "show", "focus"}},
      {"no preview, visible in sharing", false, true, std::nullopt,
       {"protect off", "size 480x540", "center", "show", "focus"}},
      {"saved point on a monitor", true, false, PanelPosition{2000, 300},
       {"protect on", "size 820x540", "position 2000,300", "show", "focus"}},
      {"saved point on a removed monitor", true, false, PanelPosition{5000, 300},
       {"protect on", "size 820x540", "center", "show", "focus"}},
      {"negative coordinates left of the first monitor", true, false, PanelPosition{-10, 5},
       {"protect on", "size 820x540", "center", "show", "focus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh App, host and window for each case, so calls() and events() hold only this case's
    // output.
    TearDown();
    SetUp();
    panel_->set_monitors({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    Settings settings;
    settings.show_preview = c.show_preview;
    settings.show_in_screen_sharing = c.sharing;
    AppState& state = manage_state(settings);
    state.panel_position.set(c.saved);
    show_panel(*app_);
    EXPECT_EQ(panel_->calls(), c.calls);
    // A single "panel-shown" event with the payload "null".
    EXPECT_EQ(host_->events().events(), (std::vector<EmittedEvent>{{"panel-shown", "null"}}));
  }
}

// An already visible panel is resized, shown and focused, but gets neither "center" nor
// "position", even with a saved point.
TEST_F(PanelTest, VisiblePanelIsResizedButNotMoved) {
  Settings settings;
  settings.show_preview = false;
  AppState& state = manage_state(settings);
  state.panel_position.set(PanelPosition{10, 10});
  panel_->set_visible(true);
  show_panel(*app_);
  EXPECT_EQ(panel_->calls(), (Strings{"protect on", "size 480x540", "show", "focus"}));
  EXPECT_EQ(host_->events().names(), Strings{"panel-shown"});
}

// With every window operation failing, whether the panel is visible cannot be read; the show must
// still emit its event.
TEST_F(PanelTest, FailingVisibilityQueryPlacesThePanel) {
  manage_state();
  panel_->set_visible(true);
  panel_->set_broken(true);
  show_panel(*app_);  // every operation fails: nothing may stop the announcement
  EXPECT_EQ(host_->events().names(), Strings{"panel-shown"});
}

// Without the "main" window, the show returns before touching the paste target and emits nothing.
TEST_F(PanelTest, WithoutPanelWindowShowDoesNothing) {
  AppState& state = manage_state();
  state.paste_target.set(Focus{5});
  host_->remove_window("main");
  other_app_in_front(7);
  show_panel(*app_);
  EXPECT_EQ(state.paste_target.snapshot(), Focus{5});
  EXPECT_TRUE(host_->events().events().empty());
}

// The first toggle shows the panel and records window 7 as the target. The second hides it, clears
// the target and brings 7 back to the front.
TEST_F(PanelTest, ToggleShowsThenHidesAndRefocusesTheTarget) {
  AppState& state = manage_state();
  other_app_in_front(7);
  toggle_panel(*app_);
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(state.paste_target.snapshot(), Focus{7});

  // The fake panel is not a backend window, so activating 0 stands for the panel holding the
  // focus.
  backend_.windows.activate(0);  // the panel has the focus now
  toggle_panel(*app_);
  EXPECT_FALSE(panel_->visible());
  EXPECT_FALSE(state.paste_target.snapshot().has_value());
  EXPECT_EQ(backend_.windows.foreground_window(), 7u);
}

// Only kPressed toggles the panel; the handler given to add_global_shortcuts forwards each press
// to on_shortcut.
TEST_F(PanelTest, ShortcutPressTogglesAndReleaseDoesNothing) {
  manage_state();
  ASSERT_TRUE(host_->add_global_shortcuts([this](const std::string& s, ShortcutState st) {
    on_shortcut(*app_, s, st);
  }));
  ASSERT_TRUE(host_->register_shortcut("CommandOrControl+Shift+V"));
  host_->press_shortcut(ShortcutState::kPressed);
  EXPECT_TRUE(panel_->visible());
  host_->press_shortcut(ShortcutState::kReleased);
  EXPECT_TRUE(panel_->visible());
  host_->press_shortcut(ShortcutState::kPressed);
  EXPECT_FALSE(panel_->visible());
}

// The arguments and the working folder of the second launch are ignored; each launch toggles the
// panel.
TEST_F(PanelTest, SecondLaunchTogglesWhateverItsArguments) {
  manage_state();
  on_second_instance(*app_, {"tessary", "--anything", "x"}, "/tmp");
  EXPECT_TRUE(panel_->visible());
  on_second_instance(*app_, {}, "");
  EXPECT_FALSE(panel_->visible());
}

struct HideCase {
  const char* name;
  bool pinned;
  bool force;
  bool hidden;
};

// In every case the foreground returns to window 7, even when a pinned panel stays shown.
TEST_F(PanelTest, HideRespectsPinUnlessForcedAndAlwaysHandsFocusBack) {
  const std::vector<HideCase> cases = {
      {"unpinned", false, false, true},
      {"unpinned, forced", false, true, true},
      {"pinned", true, false, false},
      {"pinned, forced", true, true, true},
  };
  AppState& state = manage_state();
  backend_.windows.add_window({7, u"Gedit", u"t", 4242, 4243});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->set_visible(true);
    // Clearing the foreground each round makes window 7 in front a result of this call alone.
    backend_.windows.activate(0);
    state.pinned = c.pinned;
    hide_panel_and_refocus(*app_, Focus{7}, c.force);
    EXPECT_EQ(panel_->visible(), !c.hidden);
    EXPECT_EQ(backend_.windows.foreground_window(), 7u);
  }
}

// The current process is 1000 with thread 1001, and window 8 of thread 5001 is in front. The
// minimised target is restored first. With only_when_attached, the first set_foreground fails, so
// the input is attached to 5001, the call is retried, and the input is detached again.
TEST_F(PanelTest, RefocusRestoresMinimisedTargetAndFallsBackToAttachedInput) {
  manage_state();
  backend_.windows.set_current(1000, 1001);
  backend_.windows.add_window({8, u"Other", u"t", 5000, 5001});
  backend_.windows.activate(8);
  backend_.windows.add_window({7, u"Gedit", u"t", 4242, 4243, /*iconic=*/true});
  backend_.windows.set_foregrounding(platform::FakeWindows::Foregrounding::only_when_attached);
  hide_panel_and_refocus(*app_, Focus{7}, true);
  EXPECT_EQ(backend_.windows.calls(), (Strings{"restore 7", "set_foreground 7", "attach 1001 5001 on",
                                               "set_foreground 7", "attach 1001 5001 off"}));
  EXPECT_EQ(backend_.windows.foreground_window(), 7u);
}

// A target already in front, or no target at all, makes no backend calls.
TEST_F(PanelTest, RefocusSkipsTargetAlreadyInFrontAndEmptyTarget) {
  manage_state();
  other_app_in_front(7);
  hide_panel_and_refocus(*app_, Focus{7}, true);
  hide_panel_and_refocus(*app_, std::nullopt, true);
  EXPECT_TRUE(backend_.windows.calls().empty());
}

// A window manager still names a window it has just minimised as active.
TEST_F(PanelTest, RefocusRestoresMinimisedTargetStillNamedInFront) {
  manage_state();
  backend_.windows.add_window({7, u"Gedit", u"t", 4242, 4243, /*iconic=*/true});
  backend_.windows.activate(7);
  // Window 7 is both active and iconic, so it is still restored and brought forward.
  hide_panel_and_refocus(*app_, Focus{7}, true);
  EXPECT_EQ(backend_.windows.calls(), (Strings{"restore 7", "set_foreground 7"}));
  EXPECT_FALSE(backend_.windows.is_iconic(7));
}

// While the UI thread is held, the hide waits as a posted task and the focus hand-off goes ahead
// without it. drain returning 1 shows that exactly one task was queued.
TEST_F(PanelTest, BusyUiThreadDoesNotStopTheHandOff) {
  manage_state();
  backend_.windows.add_window({7, u"Gedit", u"t", 4242, 4243});
  panel_->set_visible(true);
  host_->hold_main_thread(true);
  hide_panel_and_refocus(*app_, Focus{7}, true);
  // The hand-off went ahead; the hide waits for the UI thread.
  EXPECT_EQ(backend_.windows.foreground_window(), 7u);
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(host_->drain(), 1u);
  EXPECT_FALSE(panel_->visible());
}

// Dropped posts never run the hide; the call must still return and hand the focus over.
TEST_F(PanelTest, DroppedHideTaskEndsTheWait) {
  manage_state();
  backend_.windows.add_window({7, u"Gedit", u"t", 4242, 4243});
  host_->drop_posts(true);
  hide_panel_and_refocus(*app_, Focus{7}, true);
  EXPECT_EQ(backend_.windows.foreground_window(), 7u);
}

// A lost focus on an unpinned "main" hides the panel and forgets the target, but moves the focus
// nowhere. Pinning, or a focus loss of the "settings" window, leaves both untouched.
TEST_F(PanelTest, FocusLossHidesUnpinnedPanelAndForgetsTarget) {
  AppState& state = manage_state();
  struct Case {
    const char* name;
    std::string label;
    bool pinned;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {"unpinned panel", "main", false, true},
      {"pinned panel", "main", true, false},
      {"settings window", "settings", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->set_visible(true);
    state.pinned = c.pinned;
    state.paste_target.set(Focus{7});
    on_window_event(*app_, c.label, {WindowEventKind::kFocusLost, {}});
    EXPECT_EQ(panel_->visible(), !c.hidden);
    EXPECT_EQ(state.paste_target.snapshot().has_value(), !c.hidden);
    EXPECT_EQ(backend_.windows.foreground_window(), 0u);  // focus goes nowhere
  }
}

// Counts overlapping matches, since each search resumes one character after the last hit; "aaa"
// holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The log says each show and each hide once, whatever hides the panel, also
// when a second way of hiding it comes right after (the focus a hidden panel
// loses, the page's own hide).
TEST_F(PanelTest, EveryShowAndHideIsLoggedOnce) {
  AppState& state = manage_state();
  other_app_in_front(7);
  struct Case {
    const char* name;
    std::function<void()> hide;
  };
  const std::vector<Case> cases = {
      {"the shortcut", [&] { on_shortcut(*app_, "", ShortcutState::kPressed); }},
      {"a second launch", [&] { on_second_instance(*app_, {}, ""); }},
      {"Esc in the page", [&] { hide_panel_and_refocus(*app_, std::nullopt, true); }},
      {"a paste", [&] { hide_panel_and_refocus(*app_, Focus{7}, false); }},
      {"losing the focus", [&] { on_window_event(*app_, "main", {WindowEventKind::kFocusLost, {}}); }},
      {"opening the settings", [&] { open_settings_window(*app_, "general"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    // The shortcut shows the panel, and the second show_panel on a visible panel must add no
    // second "panel shown". The focus loss and the Esc hide after c.hide() act on a hidden panel
    // and must add no second "panel hidden". An empty shortcut name still toggles.
    on_shortcut(*app_, "", ShortcutState::kPressed);
    show_panel(*app_);  // the tray's "Open Tessary" while it is shown
    ASSERT_TRUE(panel_->visible());
    c.hide();
    EXPECT_FALSE(panel_->visible());
    on_window_event(*app_, "main", {WindowEventKind::kFocusLost, {}});
    hide_panel_and_refocus(*app_, std::nullopt, true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "panel shown"), 1u) << log;
    EXPECT_EQ(occurrences(log, "panel hidden"), 1u) << log;
  }

  // A pinned panel that a paste and a lost focus leave shown says nothing.
  state.pinned = true;
  // This show happens before the capture starts. The paste and the focus loss then leave a pinned
  // panel shown, so nothing matching "panel " may be logged.
  on_shortcut(*app_, "", ShortcutState::kPressed);
  ::testing::internal::CaptureStderr();
  hide_panel_and_refocus(*app_, Focus{7}, false);
  on_window_event(*app_, "main", {WindowEventKind::kFocusLost, {}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(occurrences(log, "panel "), 0u) << log;
}

// Without manage_state there is no state; both events are ignored and the visible panel stays
// shown.
TEST_F(PanelTest, EventsBeforeSetupAreIgnored) {
  panel_->set_visible(true);
  on_window_event(*app_, "main", {WindowEventKind::kFocusLost, {}});
  on_window_event(*app_, "main", {WindowEventKind::kMoved, {5, 5}});
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(app_->try_state(), nullptr);
}

TEST_F(PanelTest, OnlyMovesOfTheVisiblePanelAreRemembered) {
  AppState& state = manage_state();
  // A move while the panel is hidden is not stored.
  on_window_event(*app_, "main", {WindowEventKind::kMoved, {40, 50}});
  EXPECT_FALSE(state.panel_position.snapshot().has_value());
  panel_->set_visible(true);
  // Negative coordinates are stored as given, and moves of the "settings" window are ignored.
  on_window_event(*app_, "main", {WindowEventKind::kMoved, {-1200, 50}});
  on_window_event(*app_, "settings", {WindowEventKind::kMoved, {1, 1}});
  EXPECT_EQ(state.panel_position.snapshot(), (PanelPosition{-1200, 50}));

  // The placement of a hidden panel is not a move of the visible panel.
  panel_->set_visible(false);
  // The monitor now covers x -1920..0, so the saved point -1200,50 lies on it and the show places
  // the panel exactly there.
  panel_->set_monitors({{-1920, 0, 1920, 1080}});
  show_panel(*app_);
  EXPECT_EQ(panel_->position(), (WindowPoint{-1200, 50}));
}

}  // namespace
}  // namespace tessary
