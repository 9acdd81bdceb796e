#pragma once
// The one SQLite connection to "history.sqlite".

#include <filesystem>

#include "base/result.h"

struct sqlite3;

namespace tessary {

class Database {
 public:
  // Read-write, created when missing, URI names allowed, no SQLite mutex
  // (the store's lock serialises use), extended result codes, 5 s busy timeout.
  static Result<Database> open(const std::filesystem::path& path);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace tessary
