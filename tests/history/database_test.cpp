/*
 * Tests how the history store works with its SQLite file. It checks that the schema is created,
 * that an existing table is left alone, how the next id is found, that every clip field
 * round-trips, that rows which do not convert are skipped, that the load keeps to its limit, and
 * that the connection gets its cache size back. Each test uses the StoreTest fixture: it writes
 * raw SQL with exec, then reopens the store with open_store to see what a fresh load makes of the
 * file.
 */
#include <string>

#include "store_fixture.h"

namespace tessary {
namespace {

using testing_support::StoreTest;
using Db = StoreTest;

// Opens a separate connection and returns the first column of every row, each followed by a
// semicolon, with a NULL written as the text NULL; two rows a and b give "a;b;".
std::string query_text(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(st, 0);
    out += t ? reinterpret_cast<const char*>(t) : "NULL";
    out += ";";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST_F(Db, AFirstStartCreatesTableAndIndexInWalMode) {
  HistoryStore& store = open_store();
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(store.next_id.load(), 0u);
  EXPECT_EQ(query_text(db_path(), "SELECT name FROM sqlite_master ORDER BY name"),
            "clips;clips_copied_at;");
  EXPECT_EQ(query_text(db_path(), "PRAGMA journal_mode"), "wal;");
  // On an empty database, ids start at 0.
  EXPECT_EQ(insert_clip(store, text_clip("x"), {}, 10).id, 0u);
}

TEST_F(Db, AnExistingTableIsLeftAlone) {
  exec("CREATE TABLE clips (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, text TEXT NOT NULL, "
       "rtf BLOB, html TEXT, width INTEGER, height INTEGER, byte_size INTEGER, file_paths TEXT, "
       "source_app TEXT, source_bundle TEXT, copied_at INTEGER NOT NULL, masked TEXT, "
       "link_title TEXT, link_image INTEGER NOT NULL DEFAULT 0, ocr_text TEXT, "
       "image_hash INTEGER, extra TEXT);"
       "INSERT INTO clips (id, kind, text, copied_at, extra) VALUES (41, 'text', 'kept', 5, 'e');"
       "INSERT INTO clips (id, kind, text, copied_at) VALUES (3, 'text', 'older', 4);");
  const std::string before = query_text(db_path(), "SELECT sql FROM sqlite_master WHERE name='clips'");
  HistoryStore& store = open_store();
  EXPECT_EQ(query_text(db_path(), "SELECT sql FROM sqlite_master WHERE name='clips'"), before);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[0].text, "kept");
  // The next id is one past the largest stored id, 41 + 1, even though the table has an extra
  // column the store does not use.
  EXPECT_EQ(store.next_id.load(), 42u);
  // Running the schema again on the open connection succeeds as well.
  auto db = store.db.lock();
  EXPECT_TRUE(init_history_schema(*db).ok());
}

TEST_F(Db, NextIdFollowsTheLargestIdAfterDeletions) {
  exec("CREATE TABLE clips (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, text TEXT NOT NULL, "
       "copied_at INTEGER NOT NULL);"
       "INSERT INTO clips VALUES (41, 'text', 'a', 1), (7, 'text', 'b', 2);"
       "DELETE FROM clips WHERE id = 7;");
  auto db = Database::open(db_path());
  ASSERT_TRUE(db.ok());
  // Only rows still present count, so 41 is the largest once id 7 is deleted, giving 42.
  EXPECT_EQ(*read_next_id(*db), 42u);
}

TEST_F(Db, EveryFieldRoundTripsIncludingATopBitHash) {
  HistoryStore& store = open_store();
  Clip c = text_clip("caf\xc3\xa9");
  c.kind = ClipKind::image;
  c.width = 4294967295u;
  c.height = 0;
  c.byte_size = 18446744073709551615ull;
  c.file_paths = {"/a/\"b\".png", "/c\\d"};
  c.source_app = "App";
  c.source_bundle = "app";
  c.masked = "****";
  c.link_title = "Title";
  c.link_image = true;
  c.ocr_text = "ocr";
  c.image_hash = 0x8000000000000001ull;
  // The RTF is built with an explicit length of 8, so its embedded NUL byte is kept and must
  // survive the round trip.
  const Clip stored = insert_clip(store, c, {std::string("{\\rtf1\0x", 8), std::string("<b>")}, 10);
  EXPECT_TRUE(stored.rich);
  // A hash with the top bit set is stored as a negative SQLite integer, and the reload must turn
  // it back into the same unsigned value.
  EXPECT_EQ(count_rows("image_hash < 0"), 1);

  open_store();
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0], stored);
  const RichContent rich = load_rich_content(*store_, stored.id);
  EXPECT_EQ(rich.rtf, std::string("{\\rtf1\0x", 8));
  EXPECT_EQ(rich.html, "<b>");
}

TEST_F(Db, EmptyRichContentStillCountsAsRich) {
  HistoryStore& store = open_store();
  const Clip plain = insert_clip(store, text_clip("plain"), {}, 10);
  // Rich content that is present but empty still marks the clip as rich; only when both values are
  // absent does the clip stay plain.
  const Clip empty_html = insert_clip(store, text_clip("html"), {std::nullopt, std::string()}, 10);
  const Clip empty_rtf = insert_clip(store, text_clip("rtf"), {std::string(), std::nullopt}, 10);
  EXPECT_FALSE(plain.rich);
  EXPECT_TRUE(empty_html.rich);
  EXPECT_TRUE(empty_rtf.rich);
  open_store();
  ASSERT_EQ(list().size(), 3u);
  // The list is newest first, so the plain clip, inserted first, comes last.
  EXPECT_TRUE(list()[0].rich);
  EXPECT_TRUE(list()[1].rich);
  EXPECT_FALSE(list()[2].rich);
  EXPECT_EQ(load_rich_content(*store_, empty_rtf.id).rtf, std::string());
  EXPECT_FALSE(load_rich_content(*store_, plain.id).rtf.has_value());
  EXPECT_FALSE(load_rich_content(*store_, 999).html.has_value());
}

TEST_F(Db, RowsThatDoNotConvertAreSkippedAndTheOthersLoad) {
  open_store();
  store_.reset();
  // A table without the NOT NULL rules, as a damaged or hand-edited file may have.
  exec("DROP TABLE clips;"
       "CREATE TABLE clips (id INTEGER PRIMARY KEY, kind TEXT, text TEXT, rtf BLOB, html TEXT, "
       "width INTEGER, height INTEGER, byte_size INTEGER, file_paths TEXT, source_app TEXT, "
       "source_bundle TEXT, copied_at INTEGER, masked TEXT, link_title TEXT, "
       "link_image INTEGER DEFAULT 0, ocr_text TEXT, image_hash INTEGER);"
       "INSERT INTO clips (id, kind, text, copied_at) VALUES"
       " (1, 'text', 'good one', 100),"
       " (2, 'text', NULL, 99),"
       " (5, 'odd', 'good two', 96),"
       " (6, X'74657874', 'kind not text', 95),"
       " (8, 'text', CAST(X'FF' AS TEXT), 93),"
       " (9, 'text', 'good three', 92);"
       "INSERT INTO clips (id, kind, text, copied_at, width) VALUES"
       " (3, 'image', 'too wide', 98, 4294967296),"
       " (4, 'image', 'negative', 97, -1),"
       " (10, 'image', 'widest', 91, 4294967295);"
       "INSERT INTO clips (id, kind, text, copied_at, height) VALUES (11, 'image', 'real', 90, 2.5);"
       "INSERT INTO clips (id, kind, text, copied_at, link_image) VALUES (7, 'text', 'x', 94, NULL);"
       "INSERT INTO clips (id, kind, text, copied_at) VALUES (12, 'text', 'when', 'yesterday');");
  open_store();
  std::vector<std::string> texts;
  for (const Clip& c : list()) texts.push_back(c.text);
  // Only rows 1, 5, 9 and 10 convert. Each other row is skipped for one cause: NULL text, a width
  // above 4294967295 or below zero, a kind stored as a blob, a NULL link_image, a byte that is not
  // UTF-8, a real height, or a text copied_at. The loaded rows come newest first by copied_at:
  // 100, 96, 92, 91.
  EXPECT_EQ(texts, (std::vector<std::string>{"good one", "good two", "good three", "widest"}));
  // The unknown kind 'odd' loads as text.
  EXPECT_EQ(list()[1].kind, ClipKind::text);
  EXPECT_EQ(list()[3].width, 4294967295u);
  // Skipped rows still count toward the next id: the largest id is 12, so the next is 13.
  EXPECT_EQ(store_->next_id.load(), 13u);
  // Rows that were not loaded stay in the table.
  EXPECT_EQ(count_rows(), 12);
}

TEST_F(Db, PathListsThatAreNotJsonArraysOfStringsLoadEmpty) {
  struct Case {
    std::string stored;  // SQL literal
    std::vector<std::string> paths;
  } cases[] = {
      {"NULL", {}},
      {"'[]'", {}},
      {"'  [\"/a\", \"/b \\\"c\\\"\"]\n'", {"/a", "/b \"c\""}},
      {"'{\"a\":1}'", {}},
      {"'[1,2]'", {}},
      {"'[\"a\",null]'", {}},
      {"'not json'", {}},
      {"'[\"a\"] x'", {}},
      {"''", {}},
  };
  open_store();
  store_.reset();
  int id = 0;
  for (const auto& c : cases) {
    // Row i gets copied_at 1000 - i, so the newest-first list keeps the order of the cases.
    exec("INSERT INTO clips (id, kind, text, copied_at, file_paths) VALUES (" +
         std::to_string(id) + ", 'file', 't', " + std::to_string(1000 - id) + ", " + c.stored + ")");
    ++id;
  }
  open_store();
  ASSERT_EQ(list().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(list()[i].file_paths, cases[i].paths) << cases[i].stored;
  }
}

TEST_F(Db, TheLoadKeepsOnlyTheNewestRowsUpToTheLimit) {
  HistoryStore& store = open_store();
  for (int i = 0; i < 5; ++i) insert_clip(store, text_clip(std::to_string(i)), {}, 100);
  // Reopening with a limit of 3 keeps the three newest of the five clips, texts "4" down to "2".
  open_store(3);
  ASSERT_EQ(list().size(), 3u);
  EXPECT_EQ(list()[0].text, "4");
  EXPECT_EQ(list()[2].text, "2");
  EXPECT_EQ(count_rows(), 5);  // a load alone deletes nothing
}

// The load tunes the connection for its one pass; whatever the connection
// was set to before must hold again afterwards, for every later statement.
TEST_F(Db, TheLoadGivesTheConnectionItsCacheSizeBack) {
  HistoryStore& store = open_store();
  for (int i = 0; i < 3; ++i) insert_clip(store, text_clip(std::to_string(i)), {}, 100);
  store_.reset();
  auto db = Database::open(db_path());
  ASSERT_TRUE(db.ok()) << db.error();
  // A value set on this connection before the load, read back afterwards to show that the load
  // puts it back.
  ASSERT_EQ(sqlite3_exec(db->handle(), "PRAGMA cache_size = -4321", nullptr, nullptr, nullptr), SQLITE_OK);
  auto clips = load_history(*db, 100);
  ASSERT_TRUE(clips.ok());
  EXPECT_EQ(clips->size(), 3u);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->handle(), "PRAGMA cache_size", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), -4321);
  sqlite3_finalize(st);
}

}  // namespace
}  // namespace tessary
