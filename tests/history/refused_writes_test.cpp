// A database that refuses writes, as on a full disk: SQLite's page limit
// makes it refuse at once, and raising it is the space freed again.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "store_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing_support::StoreTest;
using RefusedWrites = StoreTest;

void set_page_limit(HistoryStore& store, const std::string& limit) {
  auto db = store.db.lock();
  ASSERT_EQ(sqlite3_exec(db->handle(), ("PRAGMA max_page_count = " + limit).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
}

TEST_F(RefusedWrites, EveryChangeMadeWhileFullIsWrittenOnceThereIsRoom) {
  HistoryStore& store = open_store();
  testing_support::Reports reports(store);
  const Clip older = insert_clip(store, text_clip("stored before"), {}, 5);
  const Clip moved = insert_clip(store, text_clip("moved while full"), {}, 5);
  set_page_limit(store, "1");  // no room for anything new

  const std::string big(64 * 1024, 'x');
  const Clip refused = insert_clip(store, text_clip("refused, then deleted " + big), {}, 5);
  update_enrichment(store, refused.id, OcrChange{"seen while full"});
  for (int i = 0; i < 3; ++i) insert_clip(store, text_clip("refused " + std::to_string(i) + big), {}, 5);
  // The limit trimmed `older` away; `refused` goes as a user deletes it.
  (void)remove_clip(store, refused.id);  // no row to delete: nothing refused
  move_to_front(store, [&](const Clip& c) { return c.id == moved.id; });
  ASSERT_EQ(list().size(), 4u);
  EXPECT_EQ(list()[0].id, moved.id);
  EXPECT_FALSE(retry_refused_writes(store));

  // Reported once, with its cause and the file, however many writes failed.
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_NE(reports.all()[0].find("database or disk is full"), std::string::npos) << reports.all()[0];
  EXPECT_NE(reports.all()[0].find(db_path().string()), std::string::npos) << reports.all()[0];

  set_page_limit(store, "1000000");
  EXPECT_TRUE(retry_refused_writes(store));
  ASSERT_EQ(reports.all().size(), 2u);
  EXPECT_NE(reports.all()[1].find("accepts writes again"), std::string::npos) << reports.all()[1];
  EXPECT_TRUE(retry_refused_writes(store));  // nothing left: says nothing more
  EXPECT_EQ(reports.all().size(), 2u);

  const std::vector<Clip> shown = list();
  open_store();
  EXPECT_EQ(list(), shown);
  EXPECT_EQ(count_rows(), 4);
  EXPECT_EQ(count_rows("id = " + std::to_string(older.id)), 0);
  EXPECT_EQ(count_rows("id = " + std::to_string(refused.id)), 0);
}

TEST_F(RefusedWrites, FormattingOfARefusedClipIsKeptForItsLaterWrite) {
  HistoryStore& store = open_store();
  set_page_limit(store, "1");
  RichContent rich;
  rich.rtf = "{\\rtf1 bold}";
  rich.html = "<b>bold</b>";
  const Clip clip = insert_clip(store, text_clip("formatted " + std::string(64 * 1024, 'y')), rich, 10);
  update_enrichment(store, clip.id, OcrChange{"later text"});
  EXPECT_EQ(count_rows(), 0);

  set_page_limit(store, "1000000");
  ASSERT_TRUE(retry_refused_writes(store));
  const RichContent back = load_rich_content(store, clip.id);
  EXPECT_EQ(back.rtf, rich.rtf);
  EXPECT_EQ(back.html, rich.html);
  open_store();
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].ocr_text, "later text");
  EXPECT_TRUE(list()[0].rich);
}

// Threads of this process by the name they go by.
int threads_named(const std::string& name) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string got;
    if (std::getline(comm, got) && got == name) ++n;
  }
  return n;
}

bool thread_gone_within(const std::string& name, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (threads_named(name) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Nothing waits: no thread wakes every few seconds to take both locks.
TEST_F(RefusedWrites, RetryThreadEndsOnceNothingWaitsAndStartsAgainWhenNeeded) {
  HistoryStore& store = open_store();
  EXPECT_EQ(threads_named("history-retry"), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    set_page_limit(store, "1");
    const Clip refused = insert_clip(store, text_clip("refused " + std::string(64 * 1024, 'r')), {}, 10);
    EXPECT_EQ(threads_named("history-retry"), 1);
    set_page_limit(store, "1000000");
    // It looks every 2 s: the bound leaves room for a loaded machine.
    EXPECT_TRUE(thread_gone_within("history-retry", std::chrono::seconds(30)));
    EXPECT_EQ(count_rows("id = " + std::to_string(refused.id)), 1);
  }
}

// A quit: what still waits is written, the write-ahead log is folded into
// the file, and a change that comes later (an enrichment finishing) is
// neither written nor reported.
TEST_F(RefusedWrites, ClosingWritesWhatWaitsAndLeavesTheDatabaseFileAlone) {
  HistoryStore& store = open_store();
  testing_support::Reports reports(store);
  const fs::path wal = db_path().string() + "-wal", shm = db_path().string() + "-shm";
  const Clip stored = insert_clip(store, text_clip("stored at once"), {}, 10);
  set_page_limit(store, "1");
  const Clip waiting = insert_clip(store, text_clip("refused " + std::string(64 * 1024, 'w')), {}, 10);
  set_page_limit(store, "1000000");
  ASSERT_TRUE(fs::exists(wal));
  ASSERT_TRUE(fs::exists(shm));

  ASSERT_TRUE(close_history(store).ok());
  EXPECT_FALSE(fs::exists(wal));
  EXPECT_FALSE(fs::exists(shm));
  EXPECT_EQ(threads_named("history-retry"), 0);

  const std::size_t said = reports.all().size();
  insert_clip(store, text_clip("after the close"), {}, 10);
  update_enrichment(store, stored.id, OcrChange{"after the close"});
  (void)remove_clip(store, stored.id);
  EXPECT_EQ(reports.all().size(), said);
  EXPECT_EQ(threads_named("history-retry"), 0);
  EXPECT_FALSE(fs::exists(wal));

  open_store();
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[0].id, waiting.id);
  EXPECT_EQ(list()[1].id, stored.id);
  EXPECT_FALSE(list()[1].ocr_text.has_value());
}

}  // namespace
}  // namespace tessary
