// The settings update: clamping, the shortcut with its restore, the login
// item, trimming, the file, and the order in which the page hears of it.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "history/images/image_clips.h"
#include "app/panel/panel_shortcut.h"

namespace tessary {
namespace {

using testing_support::CommandTest;
namespace fs = std::filesystem;
using testing_support::rejected;
using testing_support::resolved;

// Reads the file as raw bytes, so its text can be compared exactly with settings_file_text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds a start-up sequence and helpers for sending a full settings record.
class UpdateSettingsTest : public CommandTest {
 protected:
  // As at start-up: the stored shortcut is the registered one.
  void start(Settings settings = {}, std::optional<fs::path> path = std::nullopt) {
    // Registers the stored shortcut as start-up does, then clears the events, so tests see only
    // what the update emits.
    manage_state(settings, path);
    ASSERT_TRUE(register_panel_shortcut(*app_, settings.shortcut).ok());
    host_->events().clear();
  }
  // Sends the whole record, serialized, under the "settings" key.
  testing_support::Answer update(const Settings& s) {
    return call("update_settings", "{\"settings\":" + serialize_settings(s) + "}");
  }
  fs::path settings_file() { return dir_ / "settings.json"; }
};

// The limit sent and the limit expected after clamping.
struct LimitCase {
  std::uint64_t sent;
  std::uint64_t stored;
};

class ClampTest : public UpdateSettingsTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit is kept within 20 to 10000: 0 and 19 become 20, 10001 and the largest u64 become
// 10000, and values in range pass unchanged.
TEST_P(ClampTest, LimitIsKeptWithinBounds) {
  start();
  Settings next;
  next.history_limit = GetParam().sent;
  Settings applied = next;
  applied.history_limit = GetParam().stored;

  // The reply, the live state, the saved file and the last event must all carry the clamped value.
  EXPECT_EQ(update(next), resolved(serialize_settings(applied)));
  EXPECT_EQ(settings_snapshot(*state_).history_limit, GetParam().stored);
  EXPECT_EQ(read_settings(settings_file()), applied);
  EXPECT_EQ(host_->events().events().back(), (EmittedEvent{"settings-changed", serialize_settings(applied)}));
}

INSTANTIATE_TEST_SUITE_P(Limits, ClampTest,
                         ::testing::Values(LimitCase{0, 20}, LimitCase{19, 20}, LimitCase{20, 20},
                                           LimitCase{21, 21}, LimitCase{10'000, 10'000},
                                           LimitCase{10'001, 10'000},
                                           LimitCase{18'446'744'073'709'551'615u, 10'000}),
                         [](const auto& info) { return "sent_" + std::to_string(info.param.sent); });

TEST_F(UpdateSettingsTest, UnchangedRecordIsStillSavedAndAnnounced) {
  Settings current;
  current.shortcut = "Ctrl+Alt+K";
  current.launch_at_login = false;
  start(current);
  // A login switch is armed to fail; the update still resolving shows that an unchanged flag tries
  // no switch.
  host_->fail_login_switch("a switch would fail");

  EXPECT_EQ(update(current), resolved(serialize_settings(current)));
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{"Ctrl+Alt+K"});
  EXPECT_EQ(read_file(settings_file()), settings_file_text(current));
  // No temporary JSON file is left beside the settings file once it is written.
  EXPECT_FALSE(fs::exists(json_tmp_path(settings_file())));
  // Exactly one event, even though nothing changed.
  EXPECT_EQ(host_->events().events(),
            (std::vector<EmittedEvent>{{"settings-changed", serialize_settings(current)}}));
}

TEST_F(UpdateSettingsTest, MissingKeysTakeTheirDefaults) {
  Settings current;
  current.shortcut = "Ctrl+Alt+K";
  current.auto_paste = false;
  start(current);
  // Only historyLimit is sent; every other key takes its default, not its current value, so
  // auto_paste and the shortcut change back.
  EXPECT_EQ(call("update_settings", R"({"settings":{"historyLimit":300}})").ok, true);
  Settings expected;
  expected.history_limit = 300;
  EXPECT_EQ(settings_snapshot(*state_), expected);
  // The default shortcut replaced Ctrl+Alt+K as the one registered.
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{std::string(kDefaultShortcut)});
}

TEST_F(UpdateSettingsTest, LoweringTheLimitTrimsBeforeTheSettingsAreAnnounced) {
  Settings current;
  current.history_limit = 1000;
  start(current);
  // Ids 0 to 24, where 0, 1 and 2 are images with a full file and a thumbnail each.
  for (int i = 0; i < 25; ++i) {
    Clip clip;
    clip.id = state_->store->take_id();
    clip.kind = i < 3 ? ClipKind::image : ClipKind::text;
    clip.text = "clip " + std::to_string(i);
    if (clip.kind == ClipKind::image) {
      std::ofstream(full_image_path(dir_ / "images", clip.id)) << "png";
      std::ofstream(thumb_path(dir_ / "images", clip.id)) << "png";
    }
    insert_clip(*state_->store, clip, {}, 1000);
  }

  Settings next = current;
  next.history_limit = 20;
  // A limit of 20 keeps the newest ids, 24 down to 5, and drops 0 to 4, the three images among
  // them.
  EXPECT_EQ(update(next), resolved(serialize_settings(next)));

  std::vector<std::uint64_t> newest;
  for (std::uint64_t id = 24; id >= 5; --id) newest.push_back(id);
  EXPECT_EQ(ids(), newest);
  for (std::uint64_t id = 0; id < 3; ++id) {
    // Trimmed image clips lose both their full image and their thumbnail file.
    EXPECT_FALSE(fs::exists(full_image_path(dir_ / "images", id))) << id;
    EXPECT_FALSE(fs::exists(thumb_path(dir_ / "images", id))) << id;
  }
  {
    auto db = state_->store->db.lock();
    // The database kept only the 20 rows.
    auto loaded = load_history(*db, 1000);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->size(), 20u);
  }

  // The list is announced before the settings, and its payload is the list after the trim.
  EXPECT_EQ(host_->events().names(), (std::vector<std::string>{"clipboard-updated", "settings-changed"}));
  EXPECT_EQ(host_->events().events()[0].payload, serialize_clips(history_view(*state_->store)));
}

TEST_F(UpdateSettingsTest, LoweringTheLimitAboveTheListStillAnnouncesIt) {
  start();
  add_text("only");
  Settings next;
  next.history_limit = 500;
  // Lowering the limit announces the list even though the single clip is not removed.
  EXPECT_TRUE(update(next).ok);
  EXPECT_EQ(ids().size(), 1u);
  EXPECT_EQ(host_->events().names(), (std::vector<std::string>{"clipboard-updated", "settings-changed"}));
}

TEST_F(UpdateSettingsTest, RaisingTheLimitTrimsNothingAndSaysNothingOfTheList) {
  start();
  Settings next;
  next.history_limit = 5000;
  EXPECT_TRUE(update(next).ok);
  // Raising the limit emits only settings-changed.
  EXPECT_EQ(host_->events().names(), std::vector<std::string>{"settings-changed"});
}

TEST_F(UpdateSettingsTest, ShortcutHeldElsewhereRestoresTheOldOne) {
  Settings current;
  current.shortcut = "Ctrl+Alt+K";
  start(current);
  // Another app holds the new shortcut, so registering it fails.
  host_->hold_elsewhere("Ctrl+Alt+J");
  Settings next = current;
  next.shortcut = "Ctrl+Alt+J";
  next.history_limit = 20;

  EXPECT_EQ(update(next), rejected("That shortcut is already used by another app."));
  // The old shortcut is registered again; the state, including the limit of 20 sent with it, stays
  // as before; no file is written; no event is emitted.
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{"Ctrl+Alt+K"});
  EXPECT_EQ(settings_snapshot(*state_), current);
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_TRUE(host_->events().events().empty());
}

TEST_F(UpdateSettingsTest, InvalidShortcutIsNamed) {
  start();
  Settings next;
  next.shortcut = "Ctrl+";
  // The rejection quotes the given text in curly quotes, and the default shortcut stays
  // registered.
  EXPECT_EQ(update(next), rejected("\u201cCtrl+\u201d isn't a valid shortcut."));
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{std::string(kDefaultShortcut)});
}

TEST_F(UpdateSettingsTest, LoginItemFailureKeepsTheNewShortcutButNotTheRecord) {
  Settings current;
  current.shortcut = "Ctrl+Alt+K";
  start(current);
  host_->fail_login_switch("the autostart folder is read-only");
  Settings next = current;
  next.shortcut = "Ctrl+Alt+L";
  next.launch_at_login = true;

  // The login switch fails after the shortcut change: the message carries the host's reason.
  EXPECT_EQ(update(next), rejected("Couldn't change the login item: the autostart folder is read-only"));
  // The new shortcut stays registered while the stored record keeps the old shortcut and login
  // flag, and no file is written.
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{"Ctrl+Alt+L"});
  EXPECT_EQ(settings_snapshot(*state_).shortcut, "Ctrl+Alt+K");
  EXPECT_FALSE(settings_snapshot(*state_).launch_at_login);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(UpdateSettingsTest, LoginItemFollowsTheFlag) {
  start();
  Settings next;
  next.launch_at_login = true;
  EXPECT_TRUE(update(next).ok);
  // login_item reports the last value the command set.
  EXPECT_EQ(host_->login_item(), std::optional<bool>(true));
  next.launch_at_login = false;
  EXPECT_TRUE(update(next).ok);
  EXPECT_EQ(host_->login_item(), std::optional<bool>(false));
}

// Nothing of a change that could not be saved stays in force: not the new
// shortcut, not the login item, and no clip is trimmed away for a limit the
// file does not hold. The page hears which file, why, and that nothing changed.
TEST_F(UpdateSettingsTest, ChangeThatCannotBeSavedIsTakenBackAndExplained) {
  // A file where the folder should be: it cannot be created.
  std::ofstream(dir_ / "blocked") << "x";
  Settings current;
  current.shortcut = "Ctrl+Alt+K";
  // The parent is a regular file, so saving fails with "Not a directory".
  const fs::path unsavable = dir_ / "blocked" / "settings.json";
  start(current, unsavable);
  for (int i = 0; i < 25; ++i) {
    Clip clip;
    clip.id = state_->store->take_id();
    clip.text = "clip " + std::to_string(i);
    insert_clip(*state_->store, clip, {}, 1000);
  }
  Settings next = current;
  next.shortcut = "Ctrl+Alt+M";
  next.launch_at_login = true;
  next.history_limit = 20;

  const auto answer = update(next);
  EXPECT_FALSE(answer.ok);
  // The message must begin with the path and the system's reason, and end with the closing
  // sentence checked next.
  EXPECT_EQ(answer.text.rfind("Could not save the settings to " + unsavable.string() + ": Not a directory", 0), 0u)
      << answer.text;
  EXPECT_TRUE(answer.text.ends_with(". The change was not saved.")) << answer.text;
  // Shortcut, login item, clip list and state are all back as before, and no event was sent.
  EXPECT_EQ(host_->registered_shortcuts(), std::vector<std::string>{"Ctrl+Alt+K"});
  EXPECT_EQ(host_->login_item(), std::optional<bool>(false));
  EXPECT_EQ(ids().size(), 25u);
  EXPECT_EQ(settings_snapshot(*state_), current);
  EXPECT_TRUE(host_->events().events().empty());
}

TEST_F(UpdateSettingsTest, ScreenSharingFollowsTheNewRecord) {
  start();
  Settings next;
  next.show_in_screen_sharing = true;
  EXPECT_TRUE(update(next).ok);
  // Showing in screen sharing means content protection off; the opposite flag turns it back on.
  EXPECT_EQ(panel_->content_protected(), std::optional<bool>(false));
  next.show_in_screen_sharing = false;
  EXPECT_TRUE(update(next).ok);
  EXPECT_EQ(panel_->content_protected(), std::optional<bool>(true));
}

}  // namespace
}  // namespace tessary
