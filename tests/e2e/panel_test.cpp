// The panel from the keyboard: the shortcut shows it over the application in
// front, and a pick pastes into that application.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "scenario.h"

namespace tessary::e2e {
namespace {

TEST_F(Scenario, ShortcutShowsThePanelOverTheOtherApplication) {
  start();
  start_field();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "the program holds no ctrl+shift+v";
  copy("e2e older words");
  copy("e2e newest words");
  ASSERT_EQ(visible_top_levels(session.pid()), 0);

  auto panel = show_panel();
  ASSERT_TRUE(panel) << "no focused panel filled by its page after the shortcut";
  EXPECT_EQ(panel->width, 820);
  EXPECT_EQ(panel->height, 540);
  auto stack = shown_windows();
  auto at = [&](const std::string& title) {
    return std::find_if(stack.begin(), stack.end(), [&](const Shown& s) { return s.title == title; }) - stack.begin();
  };
  EXPECT_GT(at("Tessary"), at("Notes")) << "the panel is not above the text field";

  // For a person to look at.
  if (const char* keep = std::getenv("TESSARY_E2E_SCREENSHOT")) {
    EXPECT_TRUE(testing::run_output({"import", "-window", "root", keep}, {}, 60s)) << "no screenshot";
  }

  // The newest clip is the active one: Enter pastes it.
  ASSERT_TRUE(press({"Return"}));
  EXPECT_EQ(field_becomes("e2e newest words"), "e2e newest words");
  EXPECT_TRUE(panel_hidden());
}

// The first show after a start draws the page, as later shows do. The
// times are printed for a person to compare.
TEST_F(Scenario, FirstShowAfterStartDrawsThePage) {
  start();
  start_field();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s));
  copy("e2e first show");
  auto first = timed_show();
  ASSERT_TRUE(first) << "the first panel after the start was not drawn over its window";
  ASSERT_TRUE(page_drawn(*shown_window("Tessary", session.pid())));
  ASSERT_TRUE(press({"Escape"}));
  ASSERT_TRUE(panel_hidden());
  auto later = timed_show();
  ASSERT_TRUE(later) << "the second panel was not drawn over its window";
  std::cout << "first show: shown after " << first->mapped << " s, page drawn after " << first->drawn
            << " s; second show: " << later->mapped << " s, " << later->drawn << " s\n";
}

TEST_F(Scenario, TypingFiltersAndEnterPastesIntoTheOtherApplication) {
  start();
  start_field();
  copy("e2e apple pie");
  copy("e2e banana bread");
  copy("e2e cherry tart");
  ASSERT_EQ(clip_count(), "3");

  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(testing::run_output({"xdotool", "type", "--delay", "60", "banana"}));
  ASSERT_TRUE(press({"Return"}));
  EXPECT_EQ(field_becomes("e2e banana bread"), "e2e banana bread");
  EXPECT_TRUE(panel_hidden()) << "the panel stayed after the paste";
  EXPECT_EQ(newest(), "e2e banana bread") << "the pasted clip did not move to the front";

  // The paste went through the clipboard; once a later copy is stored the
  // watcher has had its look at it, and it must not be a new clip.
  copy("e2e after the paste");
  EXPECT_EQ(clip_count(), "4");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text = 'e2e banana bread'"), "1");
}

TEST_F(Scenario, ShiftEnterPastesPlainTextAndCtrlDigitPastesThatRow) {
  start();
  start_field();
  copy("e2e first words");
  own_with_targets({"text/html=<p>e2e <b>rich</b> words</p>", "UTF8_STRING=e2e rich words"});
  ASSERT_EQ(await_row("SELECT html IS NOT NULL FROM clips WHERE text = 'e2e rich words'", "1"), "1");

  struct Case {
    std::string keys;
    bool html_offered;
  };
  std::string pasted;
  for (const Case& c : {Case{"shift+Return", false}, Case{"Return", true}}) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
    ASSERT_TRUE(press({c.keys}));
    pasted += "e2e rich words";
    EXPECT_EQ(field_becomes(pasted), pasted);
    auto targets = testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
    ASSERT_TRUE(targets) << "the clipboard offers nothing";
    EXPECT_EQ(targets->find("text/html") != std::string::npos, c.html_offered) << *targets;
    EXPECT_TRUE(panel_hidden());
  }

  const std::string second = newest(1);
  ASSERT_EQ(second, "e2e first words");
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(press({"ctrl+2"}));
  pasted += second;
  EXPECT_EQ(field_becomes(pasted), pasted);
  EXPECT_EQ(newest(), second);
  EXPECT_EQ(clip_count(), "2");
}

}  // namespace
}  // namespace tessary::e2e
