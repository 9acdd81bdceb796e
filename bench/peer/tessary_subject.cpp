// Tessary: seeded through its own store code, watched in its history.sqlite.
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <thread>

#include "history/images/image_clips.h"
#include "history/store.h"
#include "load.h"
#include "subject.h"

namespace peer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kLimit = 10'000;  // the highest the settings allow

class Tessary : public Subject {
 public:
  Tessary(const fs::path& root, std::string program)
      : Subject("Tessary", root), program_(std::move(program)), dir_(root / "data" / "com.morwick.tessary") {
    fs::create_directories(dir_);
    // The settings file exists before launch, so the program starts with the same history limit
    // the seeding passes to insert_clip and add_image.
    std::ofstream(dir_ / "settings.json") << "{\"historyLimit\":" << kLimit << "}";
  }
  ~Tessary() override {
    close_db();
    // The subject stops its program, and through stop its leftovers, when it is destroyed.
    stop();
  }

  bool seed_texts(int count) override {
    // Seeding writes through the program's own store code, so the rows are the ones it would
    // create itself.
    auto store = open_store();
    if (!store) return false;
    for (int i = 0; i < count; ++i) {
      tessary::Clip clip;
      clip.id = store->take_id();
      clip.text = seed_text(i);
      // copied_at rises by one per clip from a fixed base, so clip i is always newer than clip i -
      // 1.
      clip.copied_at = 1'700'000'000'000 + static_cast<std::uint64_t>(i);
      tessary::insert_clip(*store, std::move(clip), {}, kLimit);
    }
    return true;
  }

  bool seed_images(const std::vector<fs::path>& pngs) override {
    auto store = open_store();
    if (!store) return false;
    // Adds one generated image, seed_image(i), for each entry in pngs.
    for (int i = 0; i < static_cast<int>(pngs.size()); ++i) {
      auto added = tessary::add_image(*store, seed_image(i), std::nullopt, std::nullopt, kLimit);
      // Fails both on an error and when add_image reports that nothing was added.
      if (!added || !*added) return false;
    }
    return true;
  }

  bool launch() override {
    pid_ = spawn({program_}, env_, "/dev/null", (root_ / "tessary.out").string());
    return pid_ > 0;
  }

  void begin_lookup(const std::string& prefix) override {
    // The lookup finishes before returning, so poll_lookup always has a result; a missing database
    // or failed prepare leaves it empty.
    lookup_.clear();
    if (!open_db()) return;
    // Compares the leading characters instead of using LIKE, so '%' or '_' in the prefix match
    // only themselves; the prefix is bound and only its length is in the SQL text.
    const std::string sql = "SELECT text FROM clips WHERE substr(text, 1, " + std::to_string(prefix.size()) +
                            ") = ?1";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return;
    sqlite3_bind_text(stmt, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) lookup_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }
  std::optional<std::vector<std::string>> poll_lookup() override { return lookup_; }

  bool begin_watch() override {
    // Marks the newest texts already stored as seen, so later calls report only clips added after
    // the watch began; false means the database does not exist yet.
    seen_.clear();
    for (auto& s : stored_since(0ms)) seen_.insert(s.first);
    return db_ != nullptr;
  }

  std::vector<Stored> stored_since(std::chrono::milliseconds wait) override {
    // The whole wait is slept first; news does not end it early.
    std::this_thread::sleep_for(wait);
    std::vector<Stored> out;
    if (!open_db()) return out;
    sqlite3_stmt* stmt = nullptr;
    // Only the five newest rows are looked at, and seen_ keeps a text from being reported twice.
    if (sqlite3_prepare_v2(db_, "SELECT text FROM clips ORDER BY id DESC LIMIT 5", -1, &stmt, nullptr) != SQLITE_OK)
      return out;
    // Every clip found in one call gets the same time, taken after the wait: when it was seen, not
    // when it was stored.
    const double now = wall_ms();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (seen_.insert(text).second) out.emplace_back(std::move(text), now);
    }
    sqlite3_finalize(stmt);
    return out;
  }

  long stored_count() override {
    // -1 means the database is missing or the count failed.
    if (!open_db()) return -1;
    sqlite3_stmt* stmt = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM clips", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  }

  void stop() override {
    // The read-only handle is closed before the program is ended.
    close_db();
    if (pid_ > 0) end_process(pid_, 10s);
    pid_ = -1;
    // Then the processes started under this HOME outside the program's tree are ended as well.
    end_leftovers();
  }

 private:
  std::unique_ptr<tessary::HistoryStore> open_store() {
    fs::create_directories(dir_ / "images");
    fs::create_directories(dir_ / "icons");
    auto db = tessary::Database::open(dir_ / "history.sqlite");
    if (!db || !tessary::init_history_schema(*db)) return nullptr;
    auto next = tessary::read_next_id(*db);
    if (!next) return nullptr;
    // The store starts with an empty clip list and takes its next id from the database.
    return std::make_unique<tessary::HistoryStore>(std::vector<tessary::Clip>{}, std::move(*db), dir_ / "images",
                                                   dir_ / "icons", *next);
  }

  bool open_db() {
    // The handle opens lazily, once the program has created its database, and stays open until
    // close_db.
    if (db_) return true;
    if (!fs::exists(dir_ / "history.sqlite")) return false;
    // Opened read-only so the benchmark never writes to the history; the 1 s busy timeout lets
    // reads wait while the program holds a write lock.
    if (sqlite3_open_v2((dir_ / "history.sqlite").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      close_db();
      return false;
    }
    sqlite3_busy_timeout(db_, 1000);
    return true;
  }
  void close_db() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  std::string program_;
  fs::path dir_;
  sqlite3* db_ = nullptr;
  std::vector<std::string> lookup_;
  // Texts stored_since has already reported, so each is returned once.
  std::set<std::string> seen_;
};

}  // namespace

std::unique_ptr<Subject> make_tessary(const fs::path& root, const std::string& program) {
  return std::make_unique<Tessary>(root, program);
}

}  // namespace peer
