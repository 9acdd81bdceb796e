#pragma once
// The one SQLite connection to "history.sqlite".

#include <filesystem>

#include "base/result.h"

struct sqlite3;

namespace tessary {

inline constexpr int kBusyTimeoutMs = 5000;

// Why the last statement on a connection failed, where it matters at start.
enum class DatabaseFault { other, damaged, locked, full };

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
  // Not a database or malformed (damaged), held by another program past
  // the busy timeout (locked), or on a disk (or quota) without room (full).
  DatabaseFault last_fault() const;
  // Closing then leaves the write-ahead log as it is, neither copied into the
  // database file nor deleted: for a file that is to be kept as found.
  void keep_files_as_found();
  // Closes the connection; as the last one to the file, SQLite copies the
  // write-ahead log into it and removes the log and the shared-memory file.
  // A closed connection's handle is null. Fails, and stays open, while a
  // statement is unfinished.
  Status close();

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace tessary
