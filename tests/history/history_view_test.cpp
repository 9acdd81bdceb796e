/*
 * Tests history_view, emit_history and find_clip, and the copied_at times that insert_clip and
 * move_to_front hand out. The view cuts each text to 2000 characters and marks it truncated, while
 * the stored clip stays whole. Emitting sends the serialized view as one event, and find_clip
 * returns a copy by id. Down the list, copied_at stays strictly decreasing even when the clock
 * stands still or goes back.
 */
#include <string>

#include "store_fixture.h"

namespace tessary {
namespace {

using testing_support::RecordingEmitter;
using testing_support::StoreTest;

std::string repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

using HistoryView = StoreTest;

TEST_F(HistoryView, CutsAfterTwoThousandCharacters) {
  const std::string emoji = "\xf0\x9f\x98\x80";
  struct Case {
    std::string text;
    std::string sent;
    bool truncated;
  } cases[] = {
      {repeat("a", 2000), repeat("a", 2000), false},
      {repeat("a", 2001), repeat("a", 2000), true},
      {repeat(emoji, 2000), repeat(emoji, 2000), false},
      {repeat(emoji, 2001), repeat(emoji, 2000), true},
      {repeat("\xc3\xa9", 1999) + emoji + "xyz", repeat("\xc3\xa9", 1999) + emoji, true},
      {"", "", false},
  };
  HistoryStore& store = open_store();
  // The newest clip is at the front of the view, so view[0] is the clip just inserted. In the
  // mixed case the cut falls right after the emoji and drops "xyz".
  for (const auto& c : cases) {
    Clip clip = text_clip(c.text);
    clip.masked = repeat("m", 3000);
    insert_clip(store, clip, {}, 1000);
    const std::vector<Clip> view = history_view(store);
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(view[0].text, c.sent);
    EXPECT_EQ(view[0].truncated, c.truncated);
    EXPECT_EQ(view[0].masked->size(), 3000u);  // only the text is cut
    // The stored entry stays whole.
    EXPECT_EQ(find_clip(store, clip.id)->text, c.text);
    EXPECT_FALSE(find_clip(store, clip.id)->truncated);
  }
}

TEST_F(HistoryView, EmitsTheWholeListAsOneJsonArray) {
  HistoryStore& store = open_store();
  RecordingEmitter emitter;
  emit_history(store, emitter);
  insert_clip(store, text_clip("old"), {}, 1000);
  insert_clip(store, text_clip(repeat("z", 2500)), {}, 1000);
  emit_history(store, emitter);
  ASSERT_EQ(emitter.events.size(), 2u);
  // The first emit, on an empty store, sends an empty array under clipboard-updated.
  EXPECT_EQ(emitter.events[0], std::make_pair(std::string("clipboard-updated"), std::string("[]")));
  EXPECT_EQ(emitter.events[1].second, serialize_clips(history_view(store)));
  // The 2500-character text goes out as its first 2000 characters, with truncated set to true.
  EXPECT_NE(emitter.events[1].second.find(R"("text":")" + repeat("z", 2000) + R"(","truncated":true)"),
            std::string::npos);
}

TEST_F(HistoryView, FindClipCopiesTheEntryWithThatIdOnly) {
  HistoryStore& store = open_store();
  const Clip a = insert_clip(store, text_clip("a"), {}, 1000);
  const Clip b = insert_clip(store, text_clip(repeat("b", 2500)), {}, 1000);
  EXPECT_EQ(find_clip(store, b.id)->text.size(), 2500u);
  ASSERT_TRUE(remove_clip(store, b.id).ok());
  EXPECT_FALSE(find_clip(store, b.id).has_value());
  EXPECT_EQ(find_clip(store, a.id)->text, "a");
}

TEST_F(HistoryView, CopiedAtStaysStrictlyDecreasing) {
  HistoryStore& store = open_store();
  const Clip first = insert_clip(store, text_clip("1"), {}, 1000);
  // A first insert takes the fixture clock's time as it is.
  EXPECT_EQ(first.copied_at, 1700000000000u);
  const Clip same_ms = insert_clip(store, text_clip("2"), {}, 1000);
  // A second insert in the same millisecond gets a time one higher.
  EXPECT_EQ(same_ms.copied_at, first.copied_at + 1);
  clock_.set(1600000000000);  // clock set back
  const Clip after_back = insert_clip(store, text_clip("3"), {}, 1000);
  EXPECT_EQ(after_back.copied_at, same_ms.copied_at + 1);
  // Moving the oldest to the front also lands above the newest other entry.
  ASSERT_TRUE(move_to_front(store, [&](const Clip& c) { return c.id == first.id; }));
  // The newest entry moved again counts against the next one, not itself.
  ASSERT_TRUE(move_to_front(store, [&](const Clip& c) { return c.id == first.id; }));
  const auto l = list();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].id, first.id);
  // Both moves leave the clip at after_back + 1. The first move puts it there; the second finds it
  // already newest and measures against after_back again.
  EXPECT_EQ(l[0].copied_at, after_back.copied_at + 1);
  clock_.set(1800000000000);
  const Clip later = insert_clip(store, text_clip("4"), {}, 1000);
  // A clock that is ahead of every entry is used as it stands.
  EXPECT_EQ(later.copied_at, 1800000000000u);
  for (std::size_t i = 1; i < list().size(); ++i) {
    EXPECT_GT(list()[i - 1].copied_at, list()[i].copied_at);
  }
}

}  // namespace
}  // namespace tessary
