// A user's first minutes with the program on a real (virtual) desktop.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "session.h"
#include "x_probe.h"

namespace tessary::e2e {
namespace {

using testing::ChildProcess;

// The directory of the helper scripts (text field, clipboard owner), set when the tests are built;
// the other applications below are started by paths under it.
const std::string kClients = TESSARY_E2E_CLIENT_DIR;

// Each test gets a fresh Session with its own home. Every helper application it starts is kept in
// `others`, so the handle outlives the helper method that started it.
class Scenario : public ::testing::Test {
 protected:
  // Skips instead of failing when there is no display or no built program, so the suite can still
  // run on machines without them.
  void SetUp() override {
    if (!testing::has_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop.sh)";
    if (Session::program().empty()) GTEST_SKIP() << "the tessary program target is not built yet";
  }

  // Starts the program and waits for its start-up line.
  void start() {
    ASSERT_TRUE(session.start()) << "could not start " << Session::program();
    // The pid in the line ties it to this start, so a line that an earlier start left in the same
    // home does not count.
    std::string line = "started pid=" + std::to_string(session.pid());
    // Waits for whichever comes first, the line or the program ending, so an early crash ends the
    // wait at once instead of after 60 s; the two asserts below tell the cases apart.
    ASSERT_TRUE(eventually([&] { return session.log_contains(line) || !session.running(); }, 60s));
    ASSERT_TRUE(session.running()) << "the program ended during start-up";
    ASSERT_TRUE(session.log_contains(line)) << "no log line \"" << line << "\" under " << session.home();
  }

  // A focused text field in front, as the application the user works in.
  void start_field() {
    auto field = session.other_app({"python3", kClients + "/text_field.py", (session.home() / "field.txt").string(),
                                    "Notes"});
    ASSERT_TRUE(field);
    // Later steps need the field's window, which the script reports by printing "ready".
    ASSERT_TRUE(field->read_until("ready", 60s)) << "the text field window did not come up";
    others.push_back(std::move(*field));
  }

  void own_with_xclip(const std::string& target, const std::string& data) {
    // With -quiet, xclip stays in the foreground and owns the clipboard, offering `data`, which it
    // reads from standard input, under the one target.
    auto xclip = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, data);
    ASSERT_TRUE(xclip);
    others.push_back(std::move(*xclip));
  }

  void own_with_targets(const std::vector<std::string>& pairs) {
    std::vector<std::string> argv = {"python3", kClients + "/clipboard_owner.py"};
    // Each "TARGET=value" pair becomes one argument after the script.
    argv.insert(argv.end(), pairs.begin(), pairs.end());
    auto owner = session.other_app(argv);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->read_until("owned", 60s)) << "the clipboard owner did not take the clipboard";
    others.push_back(std::move(*owner));
  }

  // Waits until the query gives `expected`; returns the last answer.
  std::string await_row(const std::string& query, const std::string& expected) {
    std::string last;
    // The result of eventually is ignored. The caller compares the returned answer with
    // `expected`, so a timeout shows up as a mismatch that prints what the database last said.
    eventually(
        [&] {
          // With no database, the answer "<no database>" never matches and shows up in the failure
          // message.
          last = session.sql(query).value_or("<no database>");
          return last == expected;
        },
        30s);
    return last;
  }

  Session session;
  std::vector<ChildProcess> others;
};

TEST_F(Scenario, FirstStartOnCleanHome) {
  start();
  EXPECT_TRUE(eventually([&] { return session.find_file("history.sqlite").has_value(); }, 30s))
      << "no history database under " << session.home();
  EXPECT_TRUE(eventually(tray_has_icon, 60s)) << "no icon embedded in the tray host";
  // A probe that gives no answer counts as not yet taken, and polling goes on.
  EXPECT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "ctrl+shift+v is still free for other clients";
  // A plain start is expected to show no top-level window of the program's pid.
  EXPECT_EQ(visible_top_levels(session.pid()), 0) << "a window is showing after a plain start";
  EXPECT_TRUE(session.running());
}

TEST_F(Scenario, CopiesInOtherApplicationsBecomeClips) {
  start();
  start_field();

  own_with_xclip("UTF8_STRING", "e2e plain words");
  EXPECT_EQ(await_row("SELECT kind FROM clips WHERE text = 'e2e plain words'", "text"), "text");

  // The clip must keep the UTF8_STRING text as its text and also hold the HTML; instr gives 1, and
  // sqlite3's '|' between the columns makes "text|1".
  own_with_targets({"text/html=<p>e2e <b>bold</b> words</p>", "UTF8_STRING=e2e bold words"});
  EXPECT_EQ(await_row("SELECT kind, instr(html, '<b>bold</b>') > 0 FROM clips WHERE text = 'e2e bold words'",
                      "text|1"),
            "text|1");

  auto file = session.home() / "docs" / "report.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "quarterly";
  // A text/uri-list line ends in CR LF. The clip is found by its kind 'file' and by the path
  // appearing in file_paths.
  own_with_xclip("text/uri-list", "file://" + file.string() + "\r\n");
  EXPECT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'file' AND instr(file_paths, '" + file.string() +
                          "') > 0",
                      "1"),
            "1");

  // ImageMagick writes a 24 by 16 red PNG to standard output; the image clip must report the same
  // size as "24|16".
  auto png = testing::run_output({"convert", "-size", "24x16", "xc:red", "png:-"});
  ASSERT_TRUE(png) << "ImageMagick could not make a PNG";
  own_with_xclip("image/png", *png);
  EXPECT_EQ(await_row("SELECT width, height FROM clips WHERE kind = 'image'", "24|16"), "24|16");

  // A password manager's copy, then an ordinary one: once the ordinary one
  // is stored, the secret had its chance and must not be there.
  own_with_targets({"UTF8_STRING=e2e-hunter2-secret", "x-kde-passwordManagerHint=secret"});
  // Reading the clipboard back proves the secret really was offered, so its absence below cannot
  // come from a copy that never happened.
  auto offered = testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
  ASSERT_EQ(offered.value_or(""), "e2e-hunter2-secret") << "the secret was not on the clipboard";
  own_with_xclip("UTF8_STRING", "e2e after the secret");
  // Waiting for this row puts the checks below after the point where the secret could have been
  // stored.
  EXPECT_EQ(await_row("SELECT kind FROM clips WHERE text = 'e2e after the secret'", "text"), "text");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'hunter2') > 0 OR instr(html, 'hunter2') > 0"),
            "0");
  // Five clips: plain text, the HTML one, the file, the image and the last text; the secret adds
  // none.
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips"), "5");
  // log_contains searches every text file under the home, standard error included.
  EXPECT_FALSE(session.log_contains("hunter2")) << "the secret reached a log";
}

TEST_F(Scenario, ShortcutShowsThePanelOverTheOtherApplication) {
  start();
  start_field();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "the program holds no ctrl+shift+v";
  own_with_xclip("UTF8_STRING", "e2e shown in the panel");
  ASSERT_EQ(await_row("SELECT kind FROM clips WHERE text = 'e2e shown in the panel'", "text"), "text");
  // With no window before the shortcut, the one window counted after it can only be the panel.
  ASSERT_EQ(visible_top_levels(session.pid()), 0);

  // --clearmodifiers keeps modifier keys held at the time from changing the combination.
  ASSERT_TRUE(testing::run_output({"xdotool", "key", "--clearmodifiers", "ctrl+shift+v"}));
  EXPECT_TRUE(eventually([&] { return visible_top_levels(session.pid()) == 1; }, 30s))
      << "no panel window after the shortcut";
  // For a person to look at; kept with the test's home when asked to.
  if (const char* keep = std::getenv("TESSARY_E2E_SCREENSHOT")) {
    std::this_thread::sleep_for(2s);  // let the page paint before the picture
    testing::run_output({"import", "-window", "root", keep});
  }
}

}  // namespace
}  // namespace tessary::e2e
