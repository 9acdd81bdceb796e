// Takes about ten seconds: two writes each wait out the busy timeout.
#include "store_fixture.h"

namespace tessary {
namespace {

using testing_support::StoreTest;
using LockedDatabase = StoreTest;

// Another program holds the database past the busy timeout: the list keeps
// both changes, the refusal is reported with its cause, and once the lock is
// gone the database catches up, so a restart shows what the list showed.
TEST_F(LockedDatabase, RefusedWritesAreReportedAndWrittenOnceTheLockIsGone) {
  HistoryStore& store = open_store();
  testing_support::Reports reports(store);
  const Clip kept = insert_clip(store, text_clip("kept"), {}, 10);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Clip waiting = insert_clip(store, text_clip("only in memory for now"), {}, 10);
  const Status removed = remove_clip(store, kept.id);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Could not delete from " + db_path().string() +
                                 ": database is locked. The change is not saved yet; it is written as soon as "
                                 "the database can take it.");
  EXPECT_FALSE(retry_refused_writes(store));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // The retry thread may already have caught up once the lock went.
  ASSERT_GE(reports.all().size(), 1u);
  EXPECT_NE(reports.all()[0].find(db_path().string()), std::string::npos) << reports.all()[0];
  EXPECT_NE(reports.all()[0].find("database is locked"), std::string::npos) << reports.all()[0];
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].id, waiting.id);

  EXPECT_TRUE(retry_refused_writes(store));
  ASSERT_EQ(reports.all().size(), 2u);
  EXPECT_NE(reports.all()[1].find("accepts writes again"), std::string::npos) << reports.all()[1];
  open_store();
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].id, waiting.id);
  EXPECT_EQ(list()[0].text, "only in memory for now");
}

}  // namespace
}  // namespace tessary
