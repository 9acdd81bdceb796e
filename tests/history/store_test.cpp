/*
 * Tests the history store's operations against both its in-memory list and its database. Inserting
 * with a limit trims the oldest clips together with their rows and image files. Removing or
 * clearing a clip deletes the files named after its id. Moving a clip to the front and enrichment
 * updates are written through, so reopening the store shows the same list. Concurrent inserts each
 * get their own id. touch_file creates the files that go with a clip: its full image, its
 * thumbnail and its link image.
 */
#include <set>
#include <string>
#include <thread>

#include "store_fixture.h"

namespace tessary {
namespace {

using testing_support::RecordingEmitter;
using testing_support::StoreTest;
using Store = StoreTest;

std::vector<std::string> texts(const std::vector<Clip>& clips) {
  std::vector<std::string> out;
  for (const Clip& c : clips) out.push_back(c.text);
  return out;
}

// With limit 0 the clip (id 0) is written and then trimmed away at once. insert_clip still returns
// it, and the files named after id 0 are removed.
TEST_F(Store, LimitZeroWritesThenDeletesAtOnce) {
  HistoryStore& store = open_store(0);
  touch_file("0.png");
  touch_file("0-thumb.png");
  const Clip c = insert_clip(store, text_clip("gone"), {}, 0);
  EXPECT_EQ(c.text, "gone");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(count_rows(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / "0.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / "0-thumb.png"));
}

TEST_F(Store, InsertingTrimsTheOldestWithTheirRowsAndFiles) {
  HistoryStore& store = open_store();
  for (int i = 0; i < 4; ++i) insert_clip(store, text_clip("c" + std::to_string(i)), {}, 10);
  // The four clips took ids 0 to 3 in order, so these files belong to clips 0, 1 and 2.
  for (const char* f : {"0.png", "0-thumb.png", "0-link.png", "1-link.png", "2.png"}) touch_file(f);
  // Five clips with limit 3: ids 0 and 1 are dropped along with their rows and files. 2.png stays
  // because clip 2 is kept.
  insert_clip(store, text_clip("c4"), {}, 3);
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"c4", "c3", "c2"}));
  EXPECT_EQ(count_rows(), 3);
  EXPECT_EQ(count_rows("id IN (0, 1)"), 0);
  for (const char* f : {"0.png", "0-thumb.png", "0-link.png", "1-link.png"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / f)) << f;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "2.png"));
}

TEST_F(Store, RemovingAClipRemovesItsThreeFilesAndToleratesMissingOnes) {
  HistoryStore& store = open_store();
  const Clip a = insert_clip(store, text_clip("a"), {}, 10);
  const Clip b = insert_clip(store, text_clip("b"), {}, 10);
  const Clip c = insert_clip(store, text_clip("c"), {}, 10);
  // Clip a is id 0 with all three files, and b is id 1 with only 1.png. 20.png shares the leading
  // digit 2 but belongs to no clip here.
  for (const char* f : {"0.png", "0-thumb.png", "0-link.png", "1.png", "2-thumb.png", "20.png"}) {
    touch_file(f);
  }
  ASSERT_TRUE(remove_clip(store, a.id).ok());  // all three files
  ASSERT_TRUE(remove_clip(store, b.id).ok());  // only the full image exists
  ASSERT_TRUE(remove_clip(store, 77).ok());    // no such clip: nothing happens
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"c"}));
  EXPECT_EQ(count_rows(), 1);
  for (const char* f : {"0.png", "0-thumb.png", "0-link.png", "1.png"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / f)) << f;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "2-thumb.png"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "images" / "20.png"));
  ASSERT_TRUE(clear_clips(store).ok());
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(count_rows(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / "2-thumb.png"));
  (void)c;
}

TEST_F(Store, MovingToTheFrontIsWrittenThrough) {
  HistoryStore& store = open_store();
  const Clip a = insert_clip(store, text_clip("a"), {}, 10);
  insert_clip(store, text_clip("b"), {}, 10);
  insert_clip(store, text_clip("c"), {}, 10);
  // When no clip matches, the call returns false and the order stays a, b, c.
  EXPECT_FALSE(move_to_front(store, [](const Clip& c) { return c.text == "zz"; }));
  RecordingEmitter emitter;
  touch_clip(store, emitter, a.id);
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"a", "c", "b"}));
  ASSERT_EQ(emitter.events.size(), 1u);
  EXPECT_EQ(emitter.events[0].first, "clipboard-updated");

  // The unknown id leaves the list as it was, so the second event carries the same payload as the
  // first.
  touch_clip(store, emitter, 999);  // unknown: nothing moves, still emitted
  EXPECT_EQ(emitter.events.size(), 2u);
  EXPECT_EQ(emitter.events[1].second, emitter.events[0].second);

  open_store();  // the database order equals the list order
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(Store, EnrichmentChangesEntryAndRow) {
  HistoryStore& store = open_store();
  const Clip a = insert_clip(store, text_clip("https://example.invalid"), {}, 10);
  // Each later change overwrites the earlier one, so the title ends as "Title" and the image flag
  // false. The change for the unknown id 555 is dropped.
  update_enrichment(store, a.id, LinkPreviewChange{"Old", true});
  update_enrichment(store, a.id, LinkPreviewChange{"Title", false});
  update_enrichment(store, a.id, OcrChange{"seen"});
  update_enrichment(store, 555, OcrChange{"nobody"});
  const Clip now = *find_clip(store, a.id);
  EXPECT_EQ(now.link_title, "Title");
  EXPECT_FALSE(now.link_image);
  EXPECT_EQ(now.ocr_text, "seen");
  open_store();
  ASSERT_EQ(list().size(), 1u);
  // The reloaded clip equals the in-memory one, so every enrichment reached the row.
  EXPECT_EQ(list()[0], now);
}

// 4 threads × 50 inserts = 200 clips. Every id must be distinct, 200 rows must be stored, and
// next_id ends at 200 on a fresh database. The limit of 1000 keeps anything from being trimmed.
TEST_F(Store, ConcurrentInsertsGetDistinctIds) {
  HistoryStore& store = open_store();
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kEach; ++i) {
        Clip c;
        c.id = store.take_id();
        c.text = std::to_string(t) + "/" + std::to_string(i);
        insert_clip(store, c, {}, 1000);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::uint64_t> ids;
  for (const Clip& c : list()) ids.insert(c.id);
  EXPECT_EQ(ids.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(count_rows(), kThreads * kEach);
  EXPECT_EQ(store.next_id.load(), std::uint64_t{kThreads * kEach});
}

}  // namespace
}  // namespace tessary
