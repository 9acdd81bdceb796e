/*
 * Runs app_setup against the test host and a temporary data folder. It covers defaults on a clean
 * home, fallback when a stored shortcut fails, the Wayland note, where launch-at-login comes from,
 * history loading, cleanup after killed image writes, symlinks planted in the data folder, full
 * disks, and failures that must stop setup before anything starts. Cases that need a fresh app and
 * folder call TearDown then SetUp inside their loop.
 */
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/store.h"
#include "net/http_client.h"
#include "prerequisite.h"
#include "setup_fixture.h"

namespace tessary {
namespace {

using testing_support::SetupTest;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

TEST_F(SetupTest, CleanHomeComesUpWithDefaults) {
  ASSERT_TRUE(run_setup());
  EXPECT_TRUE(fs::is_directory(app_dir() / "images"));
  EXPECT_TRUE(fs::is_directory(app_dir() / "icons"));
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "history.sqlite"));
  EXPECT_FALSE(fs::exists(app_dir() / "settings.json"));  // setup never writes it

  AppState& state = app_->state();
  // Without a settings file, every running setting equals a default-constructed Settings.
  EXPECT_EQ(settings_snapshot(state), Settings{});
  EXPECT_EQ(state.settings_path, app_dir() / "settings.json");
  EXPECT_TRUE(history_view(*state.store).empty());
  // An empty history starts its ids at 0.
  EXPECT_EQ(state.store->next_id.load(), 0u);
  ASSERT_NE(state.http_client, nullptr);
  EXPECT_EQ(state.http_client->options().timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(state.http_client->options().max_redirects, 5);
  EXPECT_FALSE(app_->pending_update().slot.snapshot().has_value());

  // The panel is made a tool window and content-protected, and it stays hidden until asked for.
  EXPECT_EQ(panel_->calls(), (Strings{"tool window", "protect on"}));
  EXPECT_FALSE(panel_->visible());
  EXPECT_EQ(host_->registered_shortcuts(), Strings{"CommandOrControl+Shift+V"});
  EXPECT_TRUE(host_->tray().has_value());
  EXPECT_EQ(started_, (Strings{"clipboard", "screenshots", "update"}));
}

TEST_F(SetupTest, StoredShortcutThatFailsFallsBackToTheDefault) {
  struct Case {
    std::string stored;
    std::string message;
  };
  // Both cases fail for different reasons: Alt+F1 is held by another app through hold_elsewhere,
  // and "Ctrl+" has no key after the plus. Both still fall back to the default shortcut, with the
  // reason printed.
  const std::vector<Case> cases = {
      {"Alt+F1", "That shortcut is already used by another app."},
      {"Ctrl+", "\u201cCtrl+\u201d isn't a valid shortcut."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // TearDown then SetUp gives each case a fresh host and data folder, so neither the held
    // shortcut nor the file carries over.
    TearDown();
    SetUp();
    host_->hold_elsewhere("Alt+F1");
    const std::string file = "{\"shortcut\":\"" + c.stored + "\",\"historyLimit\":30}";
    write_settings(file);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run_setup());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tessary: " + c.message + " Falling back to the default shortcut.\n"), std::string::npos)
        << err;
    EXPECT_EQ(host_->registered_shortcuts(), Strings{"CommandOrControl+Shift+V"});
    const Settings running = settings_snapshot(app_->state());
    EXPECT_EQ(running.shortcut, "CommandOrControl+Shift+V");
    // historyLimit from the same file is still applied, so the fallback replaces only the
    // shortcut.
    EXPECT_EQ(running.history_limit, 30u);
    // The file is compared byte for byte: the fallback is not written back, so the stored shortcut
    // is tried again on the next start.
    EXPECT_EQ(read_file(app_dir() / "settings.json"), file);
  }
}

TEST_F(SetupTest, WaylandSessionIsExplainedOnceAndTheShortcutStillRegisters) {
  for (const bool wayland : {false, true}) {
    SCOPED_TRACE(wayland);
    TearDown();
    SetUp();
    host_->set_wayland_session(wayland);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run_setup());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string note = "tessary: this is a Wayland session: Tessary runs through XWayland";
    // The result is npos unless the Wayland note was printed.
    const auto first = err.find(note);
    if (!wayland) {
      EXPECT_EQ(first, std::string::npos) << err;
      continue;
    }
    ASSERT_NE(first, std::string::npos) << err;
    // Searching again from first + 1 catches a second copy of the note.
    EXPECT_EQ(err.find(note, first + 1), std::string::npos) << "said twice: " << err;
    // Each part is searched from the note's start, so it must come from the note and not from
    // earlier output.
    for (const char* part : {"only while an X11 window has the focus", "reaches only X11 windows",
                             "bind a shortcut in the desktop's keyboard settings to the command ",
                             "(a second launch toggles the panel)"})
      EXPECT_NE(err.find(part, first), std::string::npos) << part;
    // Under Wayland the shortcut still registers, so no "already used" message appears.
    EXPECT_EQ(err.find("already used"), std::string::npos) << err;
    EXPECT_EQ(host_->registered_shortcuts(), Strings{"CommandOrControl+Shift+V"});
  }
}

TEST_F(SetupTest, DefaultShortcutFailingToo) {
  host_->hold_elsewhere("Alt+F1");
  // With both the stored shortcut and the default held elsewhere, there is nothing left to fall
  // back to.
  host_->hold_elsewhere("CommandOrControl+Shift+V");
  write_settings(R"({"shortcut":"Alt+F1"})");
  ::testing::internal::CaptureStderr();
  Status s = run_setup();
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(s.ok());
  // The error is the registration failure, and setup stops before the tray is built and before any
  // background start.
  EXPECT_EQ(s.error(), "That shortcut is already used by another app.");
  EXPECT_FALSE(host_->tray().has_value());
  EXPECT_TRUE(started_.empty());
}

TEST_F(SetupTest, LaunchAtLoginComesFromTheLoginItem) {
  struct Case {
    const char* name;
    bool in_file;
    std::optional<bool> login_item;
    bool expected;
  };
  // Each case gives the file's value, the login-item query result (nullopt for a failed query) and
  // the expected running value. The file never decides: a failed query gives false even when the
  // file says true.
  const std::vector<Case> cases = {
      {"file says yes, not a login item", true, false, false},
      {"file says no, a login item", false, true, true},
      {"query fails", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string file = std::string("{\"launchAtLogin\":") + (c.in_file ? "true" : "false") + "}";
    write_settings(file);
    host_->set_login_item(c.login_item);
    ASSERT_TRUE(run_setup());
    EXPECT_EQ(settings_snapshot(app_->state()).launch_at_login, c.expected);
    // The running value changes in memory only; the settings file is left as written.
    EXPECT_EQ(read_file(app_dir() / "settings.json"), file);
  }
}

TEST_F(SetupTest, HistoryIsLoadedUpToTheUnclampedLimitAndIdsContinue) {
  fs::create_directories(app_dir());
  {
    auto db = Database::open(app_dir() / "history.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db));
    // The two clips, ids 40 and 41, are stored before setup ever runs.
    HistoryStore store({}, std::move(*db), app_dir() / "images", app_dir() / "icons", 40);
    for (std::uint64_t id : {40u, 41u}) {
      Clip clip;
      clip.id = id;
      clip.text = "clip " + std::to_string(id);
      clip.copied_at = 1000 + id;
      insert_clip(store, clip, {}, 1000);
    }
  }
  // Each limit gets a new host, App and panel over the same data folder, so the prepared database
  // is opened again each time.
  for (std::uint64_t limit : {0u, 1u, 5u}) {
    SCOPED_TRACE(limit);
    host_ = std::make_shared<FakeHost>();
    app_ = std::make_unique<App>(host_, backend_.platform());
    panel_ = host_->fake_window("main");
    write_settings("{\"historyLimit\":" + std::to_string(limit) + "}");
    ASSERT_TRUE(run_setup());
    AppState& state = app_->state();
    EXPECT_EQ(settings_snapshot(state).history_limit, limit);
    // The visible history is min(limit, 2): 0 shows none, 1 shows one and 5 shows both stored
    // clips, so a limit of 0 is not raised.
    EXPECT_EQ(history_view(*state.store).size(), std::min<std::uint64_t>(limit, 2));
    // next_id continues after the highest stored id, 41, giving 42 whatever the limit.
    EXPECT_EQ(state.store->next_id.load(), 42u);
  }
}

// A write ended by a kill leaves its temporary file beside the image it was
// to replace, or the files of a clip whose row never came (or went first);
// the next start removes them, and nothing of a stored clip or of anyone else.
TEST_F(SetupTest, StartRemovesWhatKilledImageWritesLeft) {
  fs::create_directories(app_dir());
  {
    auto db = Database::open(app_dir() / "history.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db));
    HistoryStore store({}, std::move(*db), app_dir() / "images", app_dir() / "icons", 3);
    for (std::uint64_t id : {3u, 5u}) {
      Clip clip;
      clip.id = id;
      clip.kind = ClipKind::image;
      clip.text = "image " + std::to_string(id);
      insert_clip(store, clip, {}, 1000);
    }
  }
  // Leftovers are temporary files of the form ".png.tmp-" plus six characters, and image files for
  // ids 4, 6 and 0, which have no stored clip row.
  const std::vector<std::string> leftovers = {"images/3.png.tmp-Ab12Cd", "images/3-thumb.png.tmp-000000",
                                              "images/4-link.png.tmp-zZ9yY8", "icons/gedit.png.tmp-q1W2e3",
                                              "images/4-thumb.png", "images/6.png", "images/6-thumb.png",
                                              "images/0-link.png"};
  // Clip 5 is past the history limit of 1 but still stored.
  const std::vector<std::string> kept = {"images/3.png", "images/3-thumb.png", "images/5.png", "images/5-link.png",
                                         "icons/gedit.png", "icons/my.png.tmp-abcdef.png", "images/notes.tmp-1",
                                         "images/04.png", "images/+4.png", "images/4-thumb.png.bak", "icons/4.png"};
  // Kept names each differ from a leftover: a leading zero or plus sign before the id, text after
  // the temporary suffix, a different temporary form, an extra extension, or a plain icon name.
  // These, along with the files of clips 3 and 5, must survive.
  for (const auto& name : leftovers) write_file(app_dir() / name, "part of a PNG");
  for (const auto& name : kept) write_file(app_dir() / name, "whole");
  write_settings(R"({"historyLimit":1})");
  ASSERT_TRUE(run_setup());
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(app_dir() / name)) << name;
  // Kept files must still read "whole", so they were neither removed nor rewritten.
  for (const auto& name : kept) EXPECT_EQ(read_file(app_dir() / name), "whole") << name;
}

// Links planted in the data folder in place of its files, each leading to a
// file of the user's elsewhere that others may read: the start goes on, and
// no target's mode or contents change.
TEST_F(SetupTest, LinksInTheDataFolderAreNeverNarrowedOrWrittenThrough) {
  // Each target lives outside the app folder with mode 0644, and the data file of the same name is
  // a symlink to it.
  const fs::path elsewhere = dir_ / "elsewhere";
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"settings.json", R"({"historyLimit":30})"},
      {"tessary.log", "the user's own log\n"},
      {"history.sqlite", std::string(4096, 'n')},
  };
  fs::create_directories(app_dir());
  for (const auto& [name, content] : planted) {
    write_file(elsewhere / name, content);
    // replace sets the mode to exactly 0644, so any narrowing would show in the later check.
    fs::permissions(elsewhere / name, fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(elsewhere / name, app_dir() / name);
  }
  const Status s = run_setup();
  ASSERT_TRUE(s.ok()) << s.error();
  for (const auto& [name, content] : planted) {
    // Unchanged mode and contents show that setup neither changed permissions through the link nor
    // wrote into the target.
    EXPECT_EQ(fs::status(elsewhere / name).permissions(), fs::perms(0644)) << name;
    EXPECT_EQ(read_file(elsewhere / name), content) << name;
  }
}

// The data folder on a small disk of its own, full: on a first start, and
// on a later one, where SQLite fails to grow the log's shared-memory file
// ("disk I/O error"). The start ends saying where, and why.
TEST_F(SetupTest, AFullDiskAtStartNamesTheFolderAndSaysItIsFull) {
  for (const bool earlier_history : {false, true}) {
    SCOPED_TRACE(earlier_history);
    TearDown();
    SetUp();
    fs::create_directories(app_dir());
    // This mounts a 1 MiB tmpfs over the app folder. Mounting needs privileges the test may lack,
    // and SKIP_OR_FAIL_UNLESS decides what happens then.
    const bool mounted = ::mount("tessary-test", app_dir().c_str(), "tmpfs", 0, "size=1m") == 0;
    SKIP_OR_FAIL_UNLESS(mounted) << "cannot mount a tmpfs here: " << std::strerror(errno);
    // The destructor detaches the mount when the loop body ends, including when a failed ASSERT
    // returns early. MNT_DETACH lets it go even while files are still open.
    struct Unmount {
      fs::path at;
      ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{app_dir()};
    // With earlier_history, the database exists before the disk fills, which gives the later-start
    // case.
    if (earlier_history) {
      auto db = Database::open(app_dir() / "history.sqlite");
      ASSERT_TRUE(db.ok()) << db.error();
      ASSERT_TRUE(init_history_schema(*db));
    }
    {
      std::ofstream filler(app_dir() / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Writes 4096-byte blocks until a write or flush fails, leaving the small disk full.
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    ::testing::internal::CaptureStderr();
    const Status s = run_setup();
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(s.ok());
    // The message must name the app folder's full path and say that its disk is full.
    EXPECT_NE(s.error().find("the disk that holds " + app_dir().string() + " is full"), std::string::npos)
        << s.error();
    EXPECT_TRUE(started_.empty());
    // The app is released while the tmpfs is still mounted, before Unmount's destructor runs at
    // the end of the body.
    app_.reset();
  }
}

TEST_F(SetupTest, ScreenSharingSettingAppliesFromTheStart) {
  write_settings(R"({"showInScreenSharing":true})");
  ASSERT_TRUE(run_setup());
  // showInScreenSharing true turns content protection off from the start, where a clean setup
  // turns it on ("protect on").
  EXPECT_EQ(panel_->content_protected(), false);
}

TEST_F(SetupTest, FailuresStopTheSetupBeforeAnythingStarts) {
  struct Case {
    const char* name;
    std::function<void(SetupTest&)> arrange;
    // What the message must name, under the app folder: a failure on disk
    // says where.
    std::optional<fs::path> names;
  };
  // names is nullopt where the message need not name a path. An empty path stands for app_dir
  // itself; otherwise it is a name under app_dir.
  const std::vector<Case> cases = {
      {"no data folder", [](SetupTest& t) { t.backend_.folders.set_roaming_app_data(std::nullopt); }, std::nullopt},
      {"data folder blocked by a file",
       [](SetupTest& t) {
         // A plain file at the app folder's path blocks creating that folder.
         fs::create_directories(t.app_dir().parent_path());
         std::ofstream(t.app_dir()) << "x";
       },
       fs::path()},
      {"images folder blocked by a file",
       [](SetupTest& t) {
         fs::create_directories(t.app_dir());
         std::ofstream(t.app_dir() / "images") << "x";
       },
       "images"},
      {"database is a folder", [](SetupTest& t) { fs::create_directories(t.app_dir() / "history.sqlite"); },
       "history.sqlite"},
      {"shortcut service cannot start", [](SetupTest& t) { t.host_->fail_adding_shortcuts(true); }, std::nullopt},
      {"tray cannot be built", [](SetupTest& t) { t.host_->fail_tray(true); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange(*this);
    Status s = run_setup();
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.error().empty());
    if (c.names) {
      // The resolved full path, app_dir or app_dir/name, must appear in the error.
      const fs::path named = c.names->empty() ? app_dir() : app_dir() / *c.names;
      EXPECT_NE(s.error().find(named.string()), std::string::npos) << s.error();
    }
    // Every failing case stops before any background start.
    EXPECT_TRUE(started_.empty());
  }
}

}  // namespace
}  // namespace tessary
