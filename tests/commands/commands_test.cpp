// The synchronous commands and open_settings over the fake shell.
#include <gtest/gtest.h>

#include "base/text.h"
#include "command_fixture.h"
#include "app/panel/panel_shortcut.h"

namespace tessary {
namespace {

using testing_support::CommandTest;
using testing_support::rejected;
using testing_support::resolved;

// Encodes with the program's own JSON string writer, so expected replies match its escaping
// exactly.
std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

TEST_F(CommandTest, HistoryIsSentCutWhileTheClipTextStaysWhole) {
  manage_state();
  // 2500 characters, enough for the history list to send this clip cut while get_clip_text sends
  // it whole.
  const std::string long_text(2500, 'x');
  const Clip clip = add_text(long_text);
  add_text("short \"quoted\"");

  const auto history = call("get_history");
  ASSERT_TRUE(history.ok);
  // The reply is exactly the serialized history view of the store, with nothing added.
  EXPECT_EQ(history.text, serialize_clips(history_view(*state_->store)));
  EXPECT_NE(history.text.find("\"truncated\":true"), std::string::npos);
  EXPECT_EQ(history.text.find(long_text), std::string::npos);

  // get_clip_text answers with the full text as a JSON string.
  EXPECT_EQ(call("get_clip_text", "{\"id\":" + std::to_string(clip.id) + "}"), resolved(json_string(long_text)));
  // Ids come from take_id starting at 0, so the second clip added has id 1.
  EXPECT_EQ(call("get_clip_text", R"({"id":1})"), resolved(R"("short \"quoted\"")"));
  // An unknown id resolves to null instead of being rejected.
  EXPECT_EQ(call("get_clip_text", R"({"id":77})"), resolved("null"));
}

TEST_F(CommandTest, DeleteAnnouncesTheListAlsoWhenNothingHadTheId) {
  manage_state();
  add_text("a");
  add_text("b");
  add_text("c");

  // Clips 0, 1 and 2 are listed newest first; removing 1 leaves {2, 0}.
  EXPECT_EQ(call("delete_clip", R"({"id":1})"), resolved("null"));
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 0}));
  // An id nothing has still resolves null and still emits an event.
  EXPECT_EQ(call("delete_clip", R"({"id":99})"), resolved("null"));
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 0}));

  const auto events = host_->events().events();
  // Two deletes give two events, and each payload equals the list at the end, since the second
  // delete changed nothing.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "clipboard-updated");
    EXPECT_EQ(e.payload, serialize_clips(history_view(*state_->store)));
  }
  // The row went too: a reload from the database no longer has it.
  auto db = state_->store->db.lock();
  // Reads up to 100 rows directly from the database, through the store's locked handle.
  auto loaded = load_history(*db, 100);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->size(), 2u);
}

TEST_F(CommandTest, ClearEmptiesAndAnnouncesAnEmptyList) {
  manage_state();
  // Clearing an already empty history still resolves and announces "[]".
  EXPECT_EQ(call("clear_history"), resolved("null"));
  add_text("a");
  add_text("b");
  EXPECT_EQ(call("clear_history"), resolved("null"));
  EXPECT_TRUE(ids().empty());
  const auto events = host_->events().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (EmittedEvent{"clipboard-updated", "[]"}));
  EXPECT_EQ(events[1], (EmittedEvent{"clipboard-updated", "[]"}));
}

TEST_F(CommandTest, CopyImageTextIsAnOrdinaryCopy) {
  manage_state();
  Clip image;
  image.id = state_->store->take_id();
  image.kind = ClipKind::image;
  image.text = "Image 4x4";
  // insert_clip returns the stored clip, so its result replaces the local copy.
  image = insert_clip(*state_->store, image, {}, 100);
  // OCR text is attached after the insert; it is the text copy_image_text will put on the
  // clipboard.
  update_enrichment(*state_->store, image.id, OcrChange{"Hello 123"});
  Clip blank_image;
  blank_image.id = state_->store->take_id();
  blank_image.kind = ClipKind::image;
  blank_image = insert_clip(*state_->store, blank_image, {}, 100);
  const Clip text = add_text("words");

  // A text clip, an image without OCR text, and an unknown id all get the same rejection.
  for (std::uint64_t id : {text.id, blank_image.id, std::uint64_t{42}}) {
    EXPECT_EQ(call("copy_image_text", "{\"id\":" + std::to_string(id) + "}"),
              rejected("No text was found in this image."))
        << id;
  }
  // None of those rejections touched the clipboard.
  EXPECT_TRUE(backend_.clipboard.formats().empty());

  EXPECT_EQ(call("copy_image_text", "{\"id\":" + std::to_string(image.id) + "}"), resolved("null"));
  const auto unicode = backend_.clipboard.contents(platform::kFormatUnicodeText);
  ASSERT_TRUE(unicode);
  // "Hello 123" as UTF-16LE, then a two-byte NUL terminator.
  EXPECT_EQ(*unicode, (std::vector<std::uint8_t>{'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, ' ', 0, '1', 0, '2', 0,
                                                 '3', 0, 0, 0}));
  // Not marked as the program's own write: the watcher records it.
  EXPECT_FALSE(state_->own_write.snapshot().has_value());

  // With the open blocked, the command rejects with the write-failure message.
  backend_.clipboard.set_open_blocked(true);
  EXPECT_EQ(call("copy_image_text", "{\"id\":" + std::to_string(image.id) + "}"),
            rejected("Couldn't write to the clipboard."));
}

TEST_F(CommandTest, HidePanelHidesEvenWhenPinnedAndForgetsTheTarget) {
  manage_state();
  // Window 88 is put in front while 77 is stored as the paste target, so focus moving to 77 shows
  // that hide_panel used the target.
  backend_.windows.add_window({77, u"Gedit", u"notes", 4242, 4243, false});
  backend_.windows.add_window({88, u"Term", u"shell", 4343, 4344, false});
  backend_.windows.activate(88);
  panel_->set_visible(true);
  state_->pinned.store(true);
  state_->paste_target.set(Focus{77});

  // hide_panel hides even while pinned, clears the target, hands focus to 77 and leaves the pinned
  // flag alone.
  EXPECT_EQ(call("hide_panel"), resolved("null"));
  EXPECT_FALSE(panel_->visible());
  EXPECT_FALSE(state_->paste_target.snapshot().has_value());
  EXPECT_EQ(backend_.windows.foreground_window(), 77u);
  EXPECT_TRUE(state_->pinned.load());
}

TEST_F(CommandTest, PinnedFlagFollowsTheCalls) {
  manage_state();
  EXPECT_EQ(call("set_pinned", R"({"pinned":true})"), resolved("null"));
  EXPECT_TRUE(state_->pinned.load());
  EXPECT_EQ(call("set_pinned", R"({"pinned":false})"), resolved("null"));
  EXPECT_FALSE(state_->pinned.load());
}

TEST_F(CommandTest, FixedReplies) {
  Settings settings;
  // A shortcut holding quotes checks that get_settings escapes it, since the reply must equal
  // serialize_settings.
  settings.shortcut = "Alt+\"Q\"";
  settings.history_limit = 55;
  manage_state(settings);
  // desktop_limits answers an empty array, and accessibility_status answers true whichever prompt
  // value is sent.
  EXPECT_EQ(call("desktop_limits"), resolved("[]"));
  EXPECT_EQ(call("accessibility_status", R"({"prompt":false})"), resolved("true"));
  EXPECT_EQ(call("accessibility_status", R"({"prompt":true})"), resolved("true"));
  EXPECT_EQ(call("get_settings"), resolved(serialize_settings(settings)));
}

struct TabCase {
  std::string args;
  std::string url;
};

class OpenSettingsTest : public CommandTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(OpenSettingsTest, OpensOnTheTabAsked) {
  manage_state();
  panel_->set_visible(true);
  state_->pinned.store(true);
  // open_settings hides the panel even when it is pinned.
  EXPECT_EQ(call("open_settings", GetParam().args), resolved("null"));
  const auto created = host_->created_windows();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].label, "settings");
  EXPECT_EQ(created[0].url, GetParam().url);
  EXPECT_FALSE(panel_->visible());
}

// A missing or null tab opens general; an empty string is kept as given, so the URL ends in
// "settings/".
INSTANTIATE_TEST_SUITE_P(Tabs, OpenSettingsTest,
                         ::testing::Values(TabCase{"{}", "index.html#settings/general"},
                                           TabCase{R"({"tab":null})", "index.html#settings/general"},
                                           TabCase{R"({"tab":"clipboard"})", "index.html#settings/clipboard"},
                                           TabCase{R"({"tab":""})", "index.html#settings/"}));

// The second call creates no new window; it emits settings-tab with the tab as a JSON string.
TEST_F(CommandTest, OpenSettingsAgainTellsTheWindowTheTab) {
  manage_state();
  EXPECT_EQ(call("open_settings", R"({"tab":"general"})"), resolved("null"));
  EXPECT_EQ(call("open_settings", R"({"tab":"clipboard"})"), resolved("null"));
  EXPECT_EQ(host_->created_windows().size(), 1u);
  EXPECT_EQ(host_->events().events().back(), (EmittedEvent{"settings-tab", "\"clipboard\""}));
}

TEST_F(CommandTest, RestartWithoutAKeptUpdateRestarts) {
  manage_state();
  auto reply = invoke("restart_app", "{}");
  // The host records a single restart request.
  EXPECT_EQ(host_->restarts(), 1);
  // The fake's restart returns, so the command goes on to answer.
  EXPECT_EQ(reply->answers().size(), 1u);
}

}  // namespace
}  // namespace tessary
