#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/store.h"
#include "net/http_client.h"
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
  EXPECT_EQ(settings_snapshot(state), Settings{});
  EXPECT_EQ(state.settings_path, app_dir() / "settings.json");
  EXPECT_TRUE(history_view(*state.store).empty());
  EXPECT_EQ(state.store->next_id.load(), 0u);
  ASSERT_NE(state.http_client, nullptr);
  EXPECT_EQ(state.http_client->options().timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(state.http_client->options().max_redirects, 5);
  EXPECT_FALSE(app_->pending_update().slot.snapshot().has_value());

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
  const std::vector<Case> cases = {
      {"Alt+F1", "That shortcut is already used by another app."},
      {"Ctrl+", "\u201cCtrl+\u201d isn't a valid shortcut."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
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
    EXPECT_EQ(running.history_limit, 30u);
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
    const auto first = err.find(note);
    if (!wayland) {
      EXPECT_EQ(first, std::string::npos) << err;
      continue;
    }
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(note, first + 1), std::string::npos) << "said twice: " << err;
    for (const char* part : {"only while an X11 window has the focus", "reaches only X11 windows",
                             "bind a shortcut in the desktop's keyboard settings to the command ",
                             "(a second launch toggles the panel)"})
      EXPECT_NE(err.find(part, first), std::string::npos) << part;
    EXPECT_EQ(err.find("already used"), std::string::npos) << err;
    EXPECT_EQ(host_->registered_shortcuts(), Strings{"CommandOrControl+Shift+V"});
  }
}

TEST_F(SetupTest, DefaultShortcutFailingToo) {
  host_->hold_elsewhere("Alt+F1");
  host_->hold_elsewhere("CommandOrControl+Shift+V");
  write_settings(R"({"shortcut":"Alt+F1"})");
  ::testing::internal::CaptureStderr();
  Status s = run_setup();
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(s.ok());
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
    EXPECT_EQ(read_file(app_dir() / "settings.json"), file);
  }
}

TEST_F(SetupTest, HistoryIsLoadedUpToTheUnclampedLimitAndIdsContinue) {
  fs::create_directories(app_dir());
  {
    auto db = Database::open(app_dir() / "history.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db));
    HistoryStore store({}, std::move(*db), app_dir() / "images", app_dir() / "icons", 40);
    for (std::uint64_t id : {40u, 41u}) {
      Clip clip;
      clip.id = id;
      clip.text = "clip " + std::to_string(id);
      clip.copied_at = 1000 + id;
      insert_clip(store, clip, {}, 1000);
    }
  }
  for (std::uint64_t limit : {0u, 1u, 5u}) {
    SCOPED_TRACE(limit);
    host_ = std::make_shared<FakeHost>();
    app_ = std::make_unique<App>(host_, backend_.platform());
    panel_ = host_->fake_window("main");
    write_settings("{\"historyLimit\":" + std::to_string(limit) + "}");
    ASSERT_TRUE(run_setup());
    AppState& state = app_->state();
    EXPECT_EQ(settings_snapshot(state).history_limit, limit);
    EXPECT_EQ(history_view(*state.store).size(), std::min<std::uint64_t>(limit, 2));
    EXPECT_EQ(state.store->next_id.load(), 42u);
  }
}

// An image write ended by a kill leaves its temporary file beside the
// image it was to replace; the next start removes it and nothing else.
TEST_F(SetupTest, StartRemovesWhatKilledImageWritesLeft) {
  const std::vector<std::string> leftovers = {"images/3.png.tmp-Ab12Cd", "images/3-thumb.png.tmp-000000",
                                              "images/4-link.png.tmp-zZ9yY8", "icons/gedit.png.tmp-q1W2e3"};
  const std::vector<std::string> kept = {"images/3.png", "images/3-thumb.png", "icons/gedit.png",
                                         "icons/my.png.tmp-abcdef.png", "images/notes.tmp-1"};
  for (const auto& name : leftovers) write_file(app_dir() / name, "part of a PNG");
  for (const auto& name : kept) write_file(app_dir() / name, "whole");
  ASSERT_TRUE(run_setup());
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(app_dir() / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(read_file(app_dir() / name), "whole") << name;
}

// Links planted in the data folder in place of its files, each leading to a
// file of the user's elsewhere that others may read: the start goes on, and
// no target's mode or contents change.
TEST_F(SetupTest, LinksInTheDataFolderAreNeverNarrowedOrWrittenThrough) {
  const fs::path elsewhere = dir_ / "elsewhere";
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"settings.json", R"({"historyLimit":30})"},
      {"tessary.log", "the user's own log\n"},
      {"history.sqlite", std::string(4096, 'n')},
  };
  fs::create_directories(app_dir());
  for (const auto& [name, content] : planted) {
    write_file(elsewhere / name, content);
    fs::permissions(elsewhere / name, fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(elsewhere / name, app_dir() / name);
  }
  const Status s = run_setup();
  ASSERT_TRUE(s.ok()) << s.error();
  for (const auto& [name, content] : planted) {
    EXPECT_EQ(fs::status(elsewhere / name).permissions(), fs::perms(0644)) << name;
    EXPECT_EQ(read_file(elsewhere / name), content) << name;
  }
}

TEST_F(SetupTest, ScreenSharingSettingAppliesFromTheStart) {
  write_settings(R"({"showInScreenSharing":true})");
  ASSERT_TRUE(run_setup());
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
  const std::vector<Case> cases = {
      {"no data folder", [](SetupTest& t) { t.backend_.folders.set_roaming_app_data(std::nullopt); }, std::nullopt},
      {"data folder blocked by a file",
       [](SetupTest& t) {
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
      const fs::path named = c.names->empty() ? app_dir() : app_dir() / *c.names;
      EXPECT_NE(s.error().find(named.string()), std::string::npos) << s.error();
    }
    EXPECT_TRUE(started_.empty());
  }
}

}  // namespace
}  // namespace tessary
