// Takes about ten seconds: two writes each wait out the busy timeout.
#include "store_fixture.h"

namespace tessary {
namespace {

using testing_support::StoreTest;
using LockedDatabase = StoreTest;

TEST_F(LockedDatabase, AFailedWriteLeavesTheListChanged) {
  HistoryStore& store = open_store();
  const Clip kept = insert_clip(store, text_clip("kept"), {}, 10);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Clip lost = insert_clip(store, text_clip("only in memory"), {}, 10);
  remove_clip(store, kept.id);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].id, lost.id);
  open_store();  // a restart shows what the database kept
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].id, kept.id);
}

}  // namespace
}  // namespace tessary
