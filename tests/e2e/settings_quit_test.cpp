// The settings window and the end of the program, from the tray menu and the
// panel's keys.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "scenario.h"

namespace tessary::e2e {
namespace {

TEST_F(Scenario, PreviewSwitchInTheSettingsResizesThePanel) {
  start();
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  EXPECT_EQ(panel_width_becomes(820), 820);

  ASSERT_TRUE(press({"ctrl+comma"}));
  auto opened = focused("Tessary Settings");
  ASSERT_TRUE(opened) << "no settings window from Ctrl+, in the panel";
  EXPECT_TRUE(panel_hidden()) << "the panel stayed beside the settings";
  // Its page is dark, as its window's theme is, on this desktop whose GTK
  // theme is light: the empty middle of the sidebar.
  ASSERT_TRUE(page_drawn(*opened));
  const auto sidebar = screen_pixels(opened->x + 90, opened->y + opened->height / 2, 16, 16);
  ASSERT_FALSE(sidebar.empty());
  for (std::uint32_t rgb : sidebar) {
    const std::uint32_t brightest = std::max({rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff});
    ASSERT_LT(brightest, 0x60u) << "a light pixel in the settings page's sidebar: " << std::hex << rgb;
  }
  flip_preview_switch(false);
  close_settings();
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  EXPECT_EQ(panel_width_becomes(480), 480);
  ASSERT_TRUE(press({"Escape"}));
  ASSERT_TRUE(panel_hidden());

  ASSERT_TRUE(open_tray_menu()) << "the tray menu did not open";
  ASSERT_TRUE(press({"Down", "Down", "Return"}));  // "Open Tessary", "Settings…"
  auto settings = focused("Tessary Settings");
  ASSERT_TRUE(settings) << "no settings window from the tray menu";
  EXPECT_EQ(settings->width, 680);
  flip_preview_switch(true);
  close_settings();
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  EXPECT_EQ(panel_width_becomes(820), 820);
}

// WebKitGTK draws a native list's pop-up as a GTK menu in the desktop's
// theme, which is light here: the history-size list must open dark anyway.
TEST_F(Scenario, HistorySizeListOpensDarkOnTheSettingsPage) {
  start();
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(press({"ctrl+comma"}));
  auto settings = focused("Tessary Settings");
  ASSERT_TRUE(settings) << "no settings window from Ctrl+, in the panel";
  ASSERT_TRUE(page_drawn(*settings));
  ASSERT_TRUE(press({"Tab", "Tab", "space"}));  // the sidebar's Clipboard tab
  ASSERT_TRUE(page_drawn(*settings));
  // Its four switches, then the list.
  ASSERT_TRUE(press({"Tab", "Tab", "Tab", "Tab", "Tab"}));
  ASSERT_TRUE(page_drawn(*settings));
  const auto closed = screen_pixels(settings->x, settings->y, settings->width, settings->height);
  ASSERT_TRUE(press({"space"}));
  ASSERT_TRUE(page_drawn(*settings));
  const auto open = screen_pixels(settings->x, settings->y, settings->width, settings->height);
  ASSERT_EQ(open.size(), closed.size());

  // Of the pixels that opening the list changed, few may be light: its text,
  // not a light menu.
  std::size_t changed = 0, light = 0;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (open[i] == closed[i]) continue;
    ++changed;
    const std::uint32_t rgb = open[i];
    light += std::max({rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff}) >= 0xa0;
  }
  // Six choices, 28 pixels high each, at least a hundred wide.
  ASSERT_GE(changed, 6u * 28 * 100) << "no list opened";
  EXPECT_LT(light * 4, changed) << light << " of the " << changed << " pixels the list changed are light";
  ASSERT_TRUE(press({"Escape"}));
  close_settings();
}

// A database closed by its last connection has its write-ahead log folded
// into it: the log and its index file are gone.
void expect_database_closed(Session& session) {
  EXPECT_FALSE(session.find_file("history.sqlite-wal")) << "the write-ahead log was left behind";
  EXPECT_FALSE(session.find_file("history.sqlite-shm")) << "the shared-memory file was left behind";
  EXPECT_TRUE(session.log_contains("quit: the history database is closed"));
}

// The ways a user or the desktop ends the program without its menu:
// pkill or a logout, Ctrl+C in a terminal, the terminal closing.
TEST_F(Scenario, TerminationSignalsQuitWithZeroAndCloseTheDatabase) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string text = std::string("e2e kept through ") + strsignal(signal);
    // Each start says its own quit.
    if (auto log = session.find_file("tessary.log")) std::filesystem::remove(*log);
    start();
    copy(text);
    ASSERT_TRUE(session.find_file("history.sqlite-wal")) << "no write-ahead log while the program runs";
    ASSERT_EQ(::kill(session.pid(), signal), 0);
    EXPECT_EQ(session.process()->wait(30s), std::optional<int>(0)) << "the program did not end with code 0";
    expect_database_closed(session);
    EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text = '" + text + "'"), "1");
  }
}

TEST_F(Scenario, QuitFromTheTrayAndRestartKeepTheHistory) {
  start();
  start_field();
  for (const char* text : {"e2e kept one", "e2e kept two", "e2e kept three"}) copy(text);
  const std::string query = "SELECT id, kind, text, copied_at FROM clips ORDER BY copied_at DESC";
  const auto rows = session.sql(query);
  ASSERT_TRUE(rows);

  ASSERT_TRUE(session.find_file("history.sqlite-wal")) << "no write-ahead log while the program runs";
  ASSERT_TRUE(open_tray_menu()) << "the tray menu did not open";
  ASSERT_TRUE(press({"Up", "Return"}));  // the last item, "Quit Tessary"
  EXPECT_EQ(session.process()->wait(30s), std::optional<int>(0)) << "the program did not end with code 0";
  expect_database_closed(session);

  start();
  EXPECT_EQ(session.sql(query), rows);
  // The restarted panel lists them: its third row is the oldest clip.
  auto field = shown_window("Notes");
  ASSERT_TRUE(field);
  activate(field->id);
  ASSERT_TRUE(eventually([&] { return active_window() == field->id; }, 30s)) << "the text field is not in front";
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(press({"ctrl+3"}));
  EXPECT_EQ(field_becomes("e2e kept one"), "e2e kept one");
}

// The programs this test started that still run. Only its own children:
// a child the program forks shows the program's name until it executes
// what it starts.
std::size_t programs_started() {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) n += process_name(child) == "tessary";
  }
  return n;
}

// A launch right after a quit, as `pkill -x tessary; tessary` makes it, or
// the tray's Quit and then a launch: whether the program that quits has
// ended or is still closing its history, the launch runs the program, which
// is then the only one, on the whole history.
TEST_F(Scenario, ALaunchRightAfterAQuitRunsTheProgramOnTheWholeHistory) {
  enum class Quit { signal, tray, signal_while_taking_a_copy };
  struct Case {
    const char* name;
    Quit quit;
    std::chrono::milliseconds launch_after;
  };
  const std::vector<Case> cases = {
      {"SIGTERM, launch at once", Quit::signal, 0ms},
      {"SIGTERM, launch after 100 ms", Quit::signal, 100ms},
      {"SIGTERM, launch after 300 ms", Quit::signal, 300ms},
      {"SIGTERM, launch after 700 ms", Quit::signal, 700ms},
      {"Quit in the tray menu, launch at once", Quit::tray, 0ms},
      {"Quit in the tray menu, launch after 100 ms", Quit::tray, 100ms},
      {"Quit in the tray menu, launch after 300 ms", Quit::tray, 300ms},
      {"Quit in the tray menu, launch after 700 ms", Quit::tray, 700ms},
      // The quit waits up to 5 s for the read of a copy: the launch meets
      // the program while it quits.
      {"SIGTERM while a copy is being read, launch at once", Quit::signal_while_taking_a_copy, 0ms},
  };
  const std::string closed = "quit: the history database is closed";
  start();
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts.push_back(std::string("e2e before a quit, ") + c.name);
    copy(texts.back());
    if (c.quit == Quit::signal_while_taking_a_copy) {
      auto owner = session.other_app({TESSARY_HOSTILE_OWNER, "trickle"});
      ASSERT_TRUE(owner);
      ASSERT_TRUE(owner->read_until("piece 5", 30s)) << "the program did not read the trickling owner";
      others.push_back(std::move(*owner));
    }
    if (c.quit == Quit::tray) {
      ASSERT_TRUE(open_tray_menu()) << "the tray menu did not open";
      ASSERT_TRUE(press({"Up", "Return"}));  // the last item, "Quit Tessary"
    } else {
      ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    }
    // The case's own delay, not a wait for something.
    std::this_thread::sleep_for(c.launch_after);
    std::optional<testing::ChildProcess> quitting;
    ASSERT_TRUE(session.start_again(quitting));
    ASSERT_TRUE(quitting);
    EXPECT_EQ(quitting->wait(30s), std::optional<int>(0)) << "the program that quit did not end with code 0";

    const std::string started = "started pid=" + std::to_string(session.pid());
    ASSERT_TRUE(eventually([&] { return session.log_contains(started) || !session.running(); }, 60s));
    ASSERT_TRUE(session.running()) << "the launch ended instead of running the program";
    EXPECT_EQ(programs_started(), 1u) << "not exactly one program runs";
    // The history was closed before the launch opened it.
    const std::string log = session.log_text();
    EXPECT_EQ(occurrences(log, closed), texts.size()) << log;
    EXPECT_LT(log.rfind(closed), log.find(started)) << log;
    if (c.quit == Quit::signal_while_taking_a_copy) {
      EXPECT_EQ(occurrences(log, "quit: a watcher was still busy"), 1u) << "the quit did not wait for the read";
    }
  }

  // The program that runs now holds every clip: a copy it takes and its
  // quit leave all of them in the history.
  texts.push_back("e2e after the last launch");
  copy(texts.back());
  ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
  EXPECT_EQ(session.process()->wait(30s), std::optional<int>(0));
  for (const std::string& text : texts)
    EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text = '" + text + "'"), "1") << text;
}

}  // namespace
}  // namespace tessary::e2e
