/*
 * A test fixture that gives each test its own temporary folder with a fresh history database and
 * an images folder, and installs a manual clock for the store. It has helpers that open the store
 * the way start-up does, read back its in-memory list, and query the database through a separate
 * SQLite connection. open_store replaces any earlier store, so calling it again after some writes
 * shows what a restart would load. Reports and RecordingEmitter record what the store tells the
 * outside, each behind a mutex because other threads may call them.
 */
#pragma once
// A history store on a fresh database in a temporary folder.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/emitter.h"
#include "history/store.h"

namespace tessary::testing_support {

namespace fs = std::filesystem;

class RecordingEmitter : public Emitter {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard<std::mutex> g(mutex_);
    events.emplace_back(std::string(event), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events;

 private:
  std::mutex mutex_;
};

// What the store reports; its retry thread may report too, also after the
// test body is done.
class Reports {
 public:
  // The lines live behind a shared_ptr that the callback holds a copy of, so a report that comes
  // after this Reports object is gone still lands in live storage.
  explicit Reports(HistoryStore& store) : seen_(std::make_shared<Seen>()) {
    store.report = [seen = seen_](const std::string& m) {
      std::lock_guard<std::mutex> g(seen->mutex);
      seen->lines.push_back(m);
    };
  }
  // Returns a copy taken under the lock, so the caller can index it while the store keeps
  // reporting.
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> g(seen_->mutex);
    return seen_->lines;
  }

 private:
  struct Seen {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Seen> seen_;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and different tests out of each other's
    // folders. remove_all clears whatever an earlier run left behind.
    dir_ = fs::path(::testing::TempDir()) /
           ("history-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "images");
    set_clock_for_testing(&clock_);
  }
  void TearDown() override {
    // The store is destroyed first, before the clock hook is cleared and its folder deleted.
    store_.reset();
    set_clock_for_testing(nullptr);
    fs::remove_all(dir_);
  }

  fs::path db_path() const { return dir_ / "history.sqlite"; }

  // Opens the database the way start-up does and builds the store on it.
  HistoryStore& open_store(std::uint64_t limit = 1000) {
    // The old store is closed before a new connection opens the same file.
    store_.reset();
    auto db = Database::open(db_path());
    EXPECT_TRUE(db.ok()) << db.error();
    EXPECT_TRUE(init_history_schema(*db).ok());
    auto clips = load_history(*db, limit);
    EXPECT_TRUE(clips.ok());
    auto next = read_next_id(*db);
    EXPECT_TRUE(next.ok());
    store_ = std::make_unique<HistoryStore>(std::move(*clips), std::move(*db), dir_ / "images",
                                            dir_ / "icons", *next);
    // Applies the limit to the loaded clips, as start-up does.
    trim_history(*store_, limit);
    return *store_;
  }

  std::vector<Clip> list() { return store_->history.snapshot(); }

  // Runs SQL on a second connection, as another process would.
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // With the default where of "1", every row counts. Returns -1 when no row comes back.
  std::int64_t count_rows(const std::string& where = "1") {
    sqlite3* db = nullptr;
    sqlite3_open(db_path().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM clips WHERE " + where).c_str(), -1, &st, nullptr);
    std::int64_t n = -1;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  void touch_file(const std::string& name) { std::ofstream(dir_ / "images" / name) << "png"; }

  Clip text_clip(std::string text) {
    Clip c;
    // The id comes from the store's counter, so open_store must run before text_clip.
    c.id = store_->take_id();
    c.text = std::move(text);
    return c;
  }

  ManualClock clock_{1700000000000};
  fs::path dir_;
  std::unique_ptr<HistoryStore> store_;
};

}  // namespace tessary::testing_support
