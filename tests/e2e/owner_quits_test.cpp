// A copy outlives the application that made it: when that application
// quits, or hands its clipboard over as it quits (GTK), the program serves
// the clip it took, with the formats it kept, and leaves PRIMARY alone; never
// over a newer copy, and not once the clip is deleted. What it did not take
// (a password manager's copy) stays gone, and so does a clipboard that its
// application clears on purpose.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "prerequisite.h"
#include "scenario.h"

namespace tessary::e2e {
namespace {

const std::string kClients = TESSARY_E2E_CLIENT_DIR;
// What the program logs when it passes a password manager's copy over.
const std::string kSecretPassedOver = "a password manager's copy was not taken";

std::optional<std::string> paste(const std::string& target, const std::string& selection = "clipboard") {
  return testing::run_output({"xclip", "-o", "-selection", selection, "-t", target});
}

bool on_path(const std::string& program) {
  return testing::run_output({"sh", "-c", "command -v " + program}).has_value();
}

// Ends an application the way the case says and waits until it is gone.
void end_app(testing::ChildProcess& app, int signal) {
  ASSERT_EQ(::kill(app.pid(), signal), 0);
  ASSERT_TRUE(app.wait(30s)) << "the application did not end";
}

// For a while after the owner quit, the clipboard stays empty: nobody
// served anything. Four seconds are ten looks of the watcher.
void stays_empty() {
  const auto until = std::chrono::steady_clock::now() + 4s;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(paste("TARGETS"), std::nullopt) << "the clipboard was served again";
    std::this_thread::sleep_for(200ms);
  }
}

struct Owner {
  const char* name;
  std::vector<std::string> argv;
  std::string input;  // on its standard input
  int quit_signal;
  std::string text;   // the copy, as it is stored
  // Target and data that must be served once it quit.
  std::vector<std::pair<std::string, std::string>> served;
};

void PrintTo(const Owner& o, std::ostream* os) { *os << o.name; }

class OwnerQuits : public Scenario, public ::testing::WithParamInterface<Owner> {};

TEST_P(OwnerQuits, TheProgramServesTheClipItTook) {
  const Owner& o = GetParam();
  SKIP_OR_FAIL_UNLESS(o.argv.front().front() != '/' || std::filesystem::exists(o.argv.front()))
      << o.argv.front() << " is missing";
  start();
  // The watcher never takes a copy made before its first look; this one
  // shows it is looking.
  copy("e2e before the owner");
  const auto primary_before = paste("UTF8_STRING", "primary");

  auto app = session.other_app(o.argv, o.input);
  ASSERT_TRUE(app);
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = '" + o.text + "'", "1"), "1")
      << o.name << "'s copy was not taken";
  const std::string order = "SELECT group_concat(id || ':' || copied_at, ' ') FROM clips";
  const auto before = session.sql(order);

  end_app(*app, o.quit_signal);
  std::string got;
  EXPECT_TRUE(eventually(
      [&] {
        got = paste("UTF8_STRING").value_or("<nothing>");
        return got == o.text;
      },
      30s))
      << "after " << o.name << " quit the clipboard held \"" << got << "\"";
  for (const auto& [target, data] : o.served) EXPECT_EQ(paste(target), data) << target;
  EXPECT_EQ(paste("UTF8_STRING", "primary"), primary_before) << "PRIMARY was touched";
  // Served as the program's own write: a few looks later it is neither a
  // new clip nor moved to the front.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(session.sql(order), before);
  EXPECT_EQ(paste("UTF8_STRING"), o.text);
  EXPECT_TRUE(session.running());
}

INSTANTIATE_TEST_SUITE_P(
    Applications, OwnerQuits,
    ::testing::Values(
        Owner{"xclip",
              {"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"},
              "e2e kept after xclip",
              SIGKILL,
              "e2e kept after xclip",
              {}},
        Owner{"tk",
              {"python3", kClients + "/clipboard_owner.py", "text/html=<p>e2e <b>kept</b> rich</p>",
               "UTF8_STRING=e2e kept rich"},
              "",
              SIGKILL,
              "e2e kept rich",
              {{"text/html", "<p>e2e <b>kept</b> rich</p>"}}},
        // Ends through its main loop, as a GTK application that is closed.
        Owner{"gtk",
              {"/usr/bin/python3", kClients + "/gtk_copy.py", "e2e kept after gtk"},
              "",
              SIGTERM,
              "e2e kept after gtk",
              {}}),
    [](const ::testing::TestParamInfo<Owner>& info) { return std::string(info.param.name); });

// A password manager's copy is never taken, so its going leaves nothing to
// serve, and the clip before it is not put back in its place.
TEST_F(Scenario, APasswordManagersCopyStaysGone) {
  start();
  copy("e2e before the secret");
  auto owner = session.other_app(
      {"python3", kClients + "/clipboard_owner.py", "UTF8_STRING=e2e-gone-secret", "x-kde-passwordManagerHint=secret"});
  ASSERT_TRUE(owner);
  ASSERT_TRUE(owner->read_until("owned", 60s)) << "the password manager did not take the clipboard";
  // The watcher looked at it once it says so: the hint being listed is
  // enough, so nothing is asked of the owner that would show it.
  ASSERT_TRUE(eventually([&] { return session.log_contains(kSecretPassedOver); }, 60s))
      << "the watcher never looked at the password manager's copy";

  owner->kill_now();
  ASSERT_NO_FATAL_FAILURE(stays_empty());
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'gone-secret') > 0"), "0");
  EXPECT_TRUE(session.running());
}

// KeePassXC itself: its copied password carries the hint; quitting it, or its
// end, leaves the clipboard empty.
class KeePassXCQuits : public Scenario, public ::testing::WithParamInterface<int> {};

TEST_P(KeePassXCQuits, ItsPasswordIsNotServed) {
  SKIP_OR_FAIL_UNLESS(on_path("keepassxc") && on_path("keepassxc-cli")) << "KeePassXC is not installed";
  const std::string db = (session.home() / "e2e.kdbx").string();
  // A short key derivation: unlocking costs little even on a loaded machine.
  ASSERT_TRUE(testing::run_output({"keepassxc-cli", "db-create", "-t", "100", "-p", db}, "pw\npw\n", 60s));
  ASSERT_TRUE(testing::run_output({"keepassxc-cli", "add", "-u", "me", "-p", db, "Mail"}, "pw\ne2e-keepass-pw\n", 60s));
  start();
  copy("e2e before keepassxc");

  auto keepassxc = session.other_app({"keepassxc", "--pw-stdin", db}, "pw\n");
  ASSERT_TRUE(keepassxc);
  std::optional<Shown> window;
  ASSERT_TRUE(eventually([&] { return (window = shown_window("e2e.kdbx - KeePassXC")).has_value(); }, 120s))
      << "KeePassXC did not open the database";
  activate(window->id);
  ASSERT_TRUE(eventually([&] { return active_window() == window->id; }, 30s));
  // Its only entry is selected: Ctrl+C copies the password.
  std::optional<std::string> hint;
  ASSERT_TRUE(eventually(
      [&] {
        if (!press({"ctrl+c"})) return false;
        hint = paste("x-kde-passwordManagerHint");
        return hint == "secret";
      },
      30s))
      << "KeePassXC copied no hinted password";
  EXPECT_EQ(paste("UTF8_STRING"), "e2e-keepass-pw");
  // The watcher looked at it before KeePassXC ends.
  ASSERT_TRUE(eventually([&] { return session.log_contains(kSecretPassedOver); }, 60s))
      << "the watcher never looked at KeePassXC's copy";

  end_app(*keepassxc, GetParam());
  ASSERT_NO_FATAL_FAILURE(stays_empty());
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'keepass-pw') > 0"), "0");
  EXPECT_TRUE(session.running());
}

INSTANTIATE_TEST_SUITE_P(Ends, KeePassXCQuits, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "quit" : "killed");
                         });

// GTK applications ask a clipboard manager to keep their clipboard as they
// quit; GIMP (and any GTK 3 program that clears its clipboard on the way
// out) then clears it and exits a millisecond later, or a second later
// while it still saves. Either way an image copied in one still pastes once
// it is gone, as PNG and as a bitmap, and the log says so once.
struct GtkQuit {
  const char* name;
  bool clears;
  int linger_ms;  // between its clear and its going
};

class GtkImageQuits : public Scenario, public ::testing::WithParamInterface<GtkQuit> {};

TEST_P(GtkImageQuits, TheImageIsKept) {
  const bool clears = GetParam().clears;
  const std::filesystem::path png = session.home() / "e2e-gtk.png";
  ASSERT_TRUE(testing::run_output({"convert", "-size", "64x48", "gradient:red-blue", png.string()}));
  start();
  copy("e2e before the gtk image");
  std::vector<std::string> argv = {"/usr/bin/python3", kClients + "/gtk_copy.py", "--image", png.string()};
  if (clears) {
    argv.insert(argv.begin() + 2, {"--clear-on-quit", "--linger", std::to_string(GetParam().linger_ms)});
  }
  auto app = session.other_app(argv);
  ASSERT_TRUE(app);
  ASSERT_TRUE(app->read_until("owned", 60s));
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'image' AND width = 64 AND height = 48", "1"), "1")
      << "the image was not taken";

  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  ASSERT_TRUE(app->read_until("quit", 30s)) << "the application did not get past its clipboard's hand-over";
  ASSERT_TRUE(app->wait(30s));
  std::optional<std::string> served;
  ASSERT_TRUE(eventually([&] { return (served = paste("image/png")).has_value(); }, 10s))
      << "nothing was served once the application quit";
  const auto size = testing::run_output({"identify", "-format", "%wx%h", "png:-"}, *served);
  EXPECT_EQ(size, "64x48");
  const auto bmp = paste("image/bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->substr(0, 2), "BM");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE kind = 'image'"), "1");
  const std::string said = "is served again: the application that held it quit";
  EXPECT_TRUE(eventually([&] { return session.log_contains(said); }, 10s));
  // The program's serving took nothing new in meanwhile: the line, once.
  copy("e2e after the gtk image");
  const std::string log = session.log_text();
  EXPECT_EQ(occurrences(log, said), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Quits, GtkImageQuits,
                         ::testing::Values(GtkQuit{"handing_over", false, 0}, GtkQuit{"clearing_as_gimp_does", true, 0},
                                           // Its clear seen by the watcher's looks before its going.
                                           GtkQuit{"clearing_and_going_later", true, 1200}),
                         [](const ::testing::TestParamInfo<GtkQuit>& info) { return std::string(info.param.name); });

// A GTK application that clears its clipboard while it runs leaves it empty:
// only an owner that goes, or hands over, makes the program serve the clip.
TEST_F(Scenario, AClipboardItsApplicationClearsStaysEmpty) {
  start();
  copy("e2e before the clearing");
  auto app = session.other_app({"/usr/bin/python3", kClients + "/gtk_copy.py", "e2e cleared on purpose"});
  ASSERT_TRUE(app);
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = 'e2e cleared on purpose'", "1"), "1");
  ASSERT_EQ(::kill(app->pid(), SIGUSR1), 0);
  ASSERT_TRUE(app->read_until("cleared", 30s));
  ASSERT_NO_FATAL_FAILURE(stays_empty());
  // Quitting now hands nothing over: the application holds no clipboard.
  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  ASSERT_TRUE(app->wait(30s));
  ASSERT_NO_FATAL_FAILURE(stays_empty());
}

// An image's owner quits and another application copies a moment later,
// around the watcher's next look: the newer copy always stands.
TEST_F(Scenario, AKeptImageNeverReplacesANewerCopy) {
  const std::filesystem::path png = session.home() / "e2e-noise.png";
  ASSERT_TRUE(testing::run_output({"convert", "-size", "1920x1080", "xc:", "+noise", "Random", png.string()}));
  const auto bytes = testing::run_output({"cat", png.string()});
  ASSERT_TRUE(bytes);
  start();
  copy("e2e before the images");
  for (int round = 0; round < 6; ++round) {
    const std::string rows = "SELECT count(*) FROM clips WHERE kind = 'image'";
    auto image = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"}, *bytes);
    ASSERT_TRUE(image);
    // The same picture every round: each is moved to the front again.
    ASSERT_TRUE(eventually([&] { return session.sql("SELECT kind FROM clips ORDER BY copied_at DESC LIMIT 1") == "image"; },
                           30s));
    ASSERT_EQ(session.sql(rows), "1");
    image->kill_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(250 + 40 * round));
    const std::string newer = "e2e newer " + std::to_string(round);
    own_with_xclip("UTF8_STRING", newer);
    // Several looks of the watcher later, the newer copy still stands.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(paste("UTF8_STRING"), newer) << "round " << round;
    ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = '" + newer + "'", "1"), "1");
  }
  EXPECT_TRUE(session.running());
}

// A copy deleted while its application still runs stays gone once that
// application quits, and the log says it was deleted.
TEST_F(Scenario, ACopyDeletedBeforeItsApplicationQuitsStaysGone) {
  start();
  copy("e2e older clip");
  copy("e2e-deleted-7731");
  ASSERT_TRUE(show_panel());
  ASSERT_TRUE(press({"ctrl+Delete"}));
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = 'e2e-deleted-7731'", "0"), "0");
  others.back().kill_now();
  EXPECT_TRUE(eventually(
      [&] { return session.log_contains("its copy is not served again: it was deleted"); }, 30s));
  EXPECT_FALSE(session.log_contains("another program copied first"));
  EXPECT_EQ(paste("UTF8_STRING"), std::nullopt);
}

// A clip served after its application quit goes from the clipboard with the
// clip: deleted in the panel (Ctrl+Del), or with the whole history
// (Ctrl+Shift+Del twice).
class ServedClipDeleted : public Scenario, public ::testing::WithParamInterface<bool> {};

TEST_P(ServedClipDeleted, TheClipboardIsGivenUp) {
  const bool whole_history = GetParam();
  start();
  copy("e2e older clip");
  copy("e2e-token-5521");
  others.back().kill_now();
  ASSERT_TRUE(eventually([] { return paste("UTF8_STRING") == "e2e-token-5521"; }, 30s)) << "the token was not served";

  ASSERT_TRUE(show_panel());
  if (whole_history) {
    ASSERT_TRUE(press({"ctrl+shift+Delete"}));
    ASSERT_TRUE(press({"ctrl+shift+Delete"}));
    ASSERT_EQ(await_row("SELECT count(*) FROM clips", "0"), "0");
  } else {
    ASSERT_TRUE(press({"ctrl+Delete"}));
    ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = 'e2e-token-5521'", "0"), "0");
  }
  EXPECT_TRUE(eventually([] { return !paste("TARGETS").has_value(); }, 10s))
      << "the clipboard still holds " << paste("UTF8_STRING").value_or("?");
  EXPECT_EQ(paste("UTF8_STRING"), std::nullopt);
  // Giving it up was the program's own change: nothing new was taken.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips"), whole_history ? "0" : "1");
}

INSTANTIATE_TEST_SUITE_P(How, ServedClipDeleted, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "history_cleared" : "clip_deleted");
                         });

}  // namespace
}  // namespace tessary::e2e
