#pragma once
// The acceptance scenario's fixture: the real program on a throw-away home,
// the other applications a user works with, and the ways to look at what
// the user would see.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "session.h"
#include "x_probe.h"

namespace tessary::e2e {

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override;
  // Fails the test on a critical warning the program wrote meanwhile.
  void TearDown() override;

  // Starts the program and waits for its start-up line.
  void start();
  // A focused text field titled "Notes", as the application the user works
  // in; what it holds is mirrored into "field.txt" in the home.
  void start_field();
  void own_with_xclip(const std::string& target, const std::string& data);
  // One owner offering several targets at once, given as "TARGET=value".
  void own_with_targets(const std::vector<std::string>& pairs);
  // Copies a text in another application and waits until it is a clip.
  // The watcher starts a moment after the start-up line and never takes
  // what was copied before its first look, so a copy not yet taken is made
  // again (the same text again only moves its clip to the front).
  void copy(const std::string& text);

  // Waits until the query gives `expected`; returns the last answer.
  std::string await_row(const std::string& query, const std::string& expected);
  // The text of a clip in the history's order, newest first.
  std::string newest(int offset = 0);
  std::string clip_count();

  // Keys pressed one after the other on the keyboard.
  static bool press(const std::vector<std::string>& keys);
  // A window of the program, shown and holding the keyboard focus.
  std::optional<Shown> focused(const std::string& title);
  // Waits until the page in `window` has drawn and stands still, so that
  // keys reach its controls and act on what it shows; given the screen from
  // before the window came, also until the page covers most of the window.
  static bool page_drawn(const Shown& window, const std::vector<std::uint32_t>& screen_before = {});

  // The panel after the shortcut, once its page fills it and shows the list.
  std::optional<Shown> show_panel();
  // Seconds from the shortcut to the panel's window being shown, and to its
  // first frame in which the page covers the window; nullopt when either
  // does not come.
  struct ShowTimes {
    double mapped = 0, drawn = 0;
  };
  std::optional<ShowTimes> timed_show();
  bool panel_hidden();
  // Waits until the panel is shown at this width; returns the last width seen.
  int panel_width_becomes(int width);

  // Waits until the text field holds `expected`; returns what it last held.
  std::string field_becomes(const std::string& expected);

  // The tray icon's menu, opened by a click on the icon.
  bool open_tray_menu();
  std::optional<nlohmann::json> settings_file() const;
  // Flips "Show preview", the General tab's fourth control, from the keyboard,
  // and waits for "settings.json" to hold `expected`.
  void flip_preview_switch(bool expected);
  void close_settings();

  Session session;
  std::vector<testing::ChildProcess> others;
};

}  // namespace tessary::e2e
