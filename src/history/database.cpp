/*
 * Opens the history SQLite connection, sets up its table, and reads clips and ids from it. The
 * schema runs one statement at a time, using the tail that Statement::prepare reports.
 * load_history reads the newest clips under a temporarily small page cache and converts each row
 * through Row, which checks column types instead of letting SQLite convert them; a row that fails
 * conversion is dropped instead of failing the load. Database owns its sqlite3 handle and closes
 * it when destroyed or assigned over; the queries need the clips table that init_history_schema
 * creates.
 */
#include "history/database.h"

#include <sqlite3.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "history/statement.h"
#include "history/store.h"
#include "history/text_scan.h"

#include <nlohmann/json.hpp>

namespace tessary {
namespace {

// Run at each start: IF NOT EXISTS makes repeat runs no-ops, and the WAL journal mode is stored in
// the file once set. The descending copied_at index serves the ORDER BY of the load query.
constexpr std::string_view kSchema =
    "PRAGMA journal_mode = WAL;\n"
    "CREATE TABLE IF NOT EXISTS clips (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  kind TEXT NOT NULL,\n"
    "  text TEXT NOT NULL,\n"
    "  rtf BLOB,\n"
    "  html TEXT,\n"
    "  width INTEGER,\n"
    "  height INTEGER,\n"
    "  byte_size INTEGER,\n"
    "  file_paths TEXT,\n"
    "  source_app TEXT,\n"
    "  source_bundle TEXT,\n"
    "  copied_at INTEGER NOT NULL,\n"
    "  masked TEXT,\n"
    "  link_title TEXT,\n"
    "  link_image INTEGER NOT NULL DEFAULT 0,\n"
    "  ocr_text TEXT,\n"
    "  image_hash INTEGER\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS clips_copied_at ON clips(copied_at DESC);\n";

// Column positions must match the indexes used in load_clip_row. Column 3 is 1 when either rich
// column is set, without fetching the blobs themselves.
constexpr std::string_view kLoadQuery =
    "SELECT id, kind, text, rtf IS NOT NULL OR html IS NOT NULL, width, height, byte_size, "
    "file_paths, source_app, source_bundle, copied_at, masked, link_title, link_image, "
    "ocr_text, image_hash FROM clips ORDER BY copied_at DESC LIMIT ?1";

// An empty table gives 0. When MAX(id) is the largest int64, SQLite's addition overflows to a
// REAL, which read_next_id rejects.
constexpr std::string_view kNextIdQuery = "SELECT COALESCE(MAX(id), -1) + 1 FROM clips";
constexpr std::string_view kIdsQuery = "SELECT id FROM clips";

// One pass over the table gains nothing from SQLite's page cache, and
// filling it would allocate, and first touch, megabytes that the loaded
// texts cannot reuse. The cache is held small for the load, then given its
// size back.
class SmallCacheDuringScan {
 public:
  // If reading the current size fails, nothing is changed and saved_ stays empty, so the
  // destructor restores nothing.
  explicit SmallCacheDuringScan(sqlite3* db) : db_(db) {
    auto stmt = Statement::prepare(db_, "PRAGMA cache_size");
    if (!stmt || stmt->step() != SQLITE_ROW) return;
    // The old size is saved before the change to 16 pages, and whatever value was read (a negative
    // one included) is written back as it was.
    saved_ = sqlite3_column_int64(stmt->get(), 0);
    sqlite3_exec(db_, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
  }
  ~SmallCacheDuringScan() {
    if (!saved_) return;
    const std::string restore = "PRAGMA cache_size = " + std::to_string(*saved_);
    sqlite3_exec(db_, restore.c_str(), nullptr, nullptr, nullptr);
  }
  SmallCacheDuringScan(const SmallCacheDuringScan&) = delete;
  SmallCacheDuringScan& operator=(const SmallCacheDuringScan&) = delete;

 private:
  sqlite3* db_;
  std::optional<std::int64_t> saved_;
};

// A view over the current row of a statement it does not own: it must not outlive that statement,
// and what it reads changes with each step.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int type(int col) const { return sqlite3_column_type(stmt_, col); }

  // Only a stored INTEGER counts; a REAL, or a TEXT holding digits, fails instead of being
  // converted.
  bool integer(int col, std::int64_t& out) const {
    if (type(col) != SQLITE_INTEGER) return false;
    out = sqlite3_column_int64(stmt_, col);
    return true;
  }
  template <typename T>
  bool optional_integer(int col, std::optional<T>& out) const {
    if (type(col) == SQLITE_NULL) {
      out.reset();
      return true;
    }
    std::int64_t v;
    if (!integer(col, v)) return false;
    out = static_cast<T>(v);
    return true;
  }
  bool text(int col, std::string& out) const {
    if (type(col) != SQLITE_TEXT) return false;
    // The text pointer is fetched before the byte count, the order SQLite requires for a correct
    // length.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
    // Invalid UTF-8 fails the read instead of being repaired; an empty text skips the check.
    if (n > 0 && !is_valid_utf8_fast(std::string_view(p, n))) return false;
    out.assign(p, n);
    return true;
  }
  bool optional_text(int col, std::optional<std::string>& out) const {
    if (type(col) == SQLITE_NULL) {
      out.reset();
      return true;
    }
    std::string s;
    if (!text(col, s)) return false;
    out = std::move(s);
    return true;
  }

 private:
  sqlite3_stmt* stmt_;
};

// The stored path list; anything but a JSON array of strings is an error.
Result<std::vector<std::string>> decode_json_column(std::string_view text) {
  // The empty list skips the parser.
  if (text == "[]") return std::vector<std::string>{};
  // With no callback and exceptions off, bad JSON gives a discarded value instead of throwing.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return error("not a JSON array");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (auto& item : value) {
    if (!item.is_string()) return error("not a JSON array of strings");
    // Each string is moved out of the parsed value rather than copied.
    out.push_back(std::move(item.get_ref<std::string&>()));
  }
  return out;
}

// Column indexes follow kLoadQuery. A wrong type or invalid UTF-8 in any column drops the row, but
// file_paths that do not decode leave the list empty and keep the row.
std::optional<Clip> load_clip_row(const Row& row) {
  Clip clip;
  std::int64_t v;
  if (!row.integer(0, v)) return std::nullopt;
  clip.id = static_cast<std::uint64_t>(v);
  std::string kind;
  if (!row.text(1, kind)) return std::nullopt;
  clip.kind = clip_kind_from_text(kind);
  if (!row.text(2, clip.text)) return std::nullopt;
  if (!row.integer(3, v)) return std::nullopt;
  clip.rich = v != 0;
  std::optional<std::int64_t> size;
  // Both go through one shared int64, which optional_integer resets on NULL, so a NULL height does
  // not take the width's value; -1 or 4294967296 drops the row.
  for (auto [col, field] : {std::pair{4, &clip.width}, std::pair{5, &clip.height}}) {
    if (!row.optional_integer(col, size)) return std::nullopt;
    if (size && (*size < 0 || *size > 0xFFFFFFFFll)) return std::nullopt;
    if (size) *field = static_cast<std::uint32_t>(*size);
  }
  if (!row.optional_integer(6, clip.byte_size)) return std::nullopt;
  std::optional<std::string> paths;
  if (!row.optional_text(7, paths)) return std::nullopt;
  if (paths) {
    // A decode error is ignored here: file_paths stays empty.
    auto decoded = decode_json_column(*paths);
    if (decoded) clip.file_paths = std::move(*decoded);
  }
  if (!row.optional_text(8, clip.source_app)) return std::nullopt;
  if (!row.optional_text(9, clip.source_bundle)) return std::nullopt;
  if (!row.integer(10, v)) return std::nullopt;
  clip.copied_at = static_cast<std::uint64_t>(v);
  if (!row.optional_text(11, clip.masked)) return std::nullopt;
  if (!row.optional_text(12, clip.link_title)) return std::nullopt;
  if (!row.integer(13, v)) return std::nullopt;
  clip.link_image = v != 0;
  if (!row.optional_text(14, clip.ocr_text)) return std::nullopt;
  // The signed column is cast back to uint64 modulo 2^64.
  if (!row.optional_integer(15, clip.image_hash)) return std::nullopt;
  return clip;
}

}  // namespace

// Prefers the connection's own message; without a connection, falls back to the generic text for
// rc.
std::string sqlite_error_text(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? std::string(msg) : std::string(sqlite3_errstr(rc));
}

// tail receives the unparsed rest of sql, so a multi-statement string can be walked; text holding
// no statement prepares with SQLITE_OK and no statement object.
Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql, std::string_view* tail) {
  if (!db) return error("the history database is closed");
  sqlite3_stmt* stmt = nullptr;
  const char* rest = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &rest);
  if (rc != SQLITE_OK) {
    // Harmless when stmt is null.
    sqlite3_finalize(stmt);
    return error(sqlite_error_text(db, rc));
  }
  // rest points into sql, so the pointer difference is the number of bytes consumed.
  if (tail) *tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
  return Statement(stmt);
}

Result<Database> Database::open(const std::filesystem::path& path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
#ifdef SQLITE_OPEN_EXRESCODE
  flags |= SQLITE_OPEN_EXRESCODE;
#endif
  sqlite3* db = nullptr;
  // With SQLITE_OPEN_URI, a name beginning with "file:" is read as a URI.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = "cannot open the history database: " + sqlite_error_text(db, rc);
    // sqlite3_open_v2 can hand back a handle even when it fails; the message is taken from it
    // before it is closed.
    sqlite3_close(db);
    return error(std::move(text));
  }
#ifndef SQLITE_OPEN_EXRESCODE
  // Without the open flag, extended codes are enabled once the connection exists.
  sqlite3_extended_result_codes(db, 1);
#endif
  // A locked database is retried for up to kBusyTimeoutMs before a call reports SQLITE_BUSY.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // With the write-ahead log this keeps the file consistent on power loss
  // while sparing a disk flush on every commit; only checkpoints flush.
  sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  return Database(db);
}

// The moved-from object holds null, and closing a null handle does nothing.
Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // Any connection this object held is closed before it takes over the other's.
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// The result is not checked here; close() is the way to see a failure.
Database::~Database() { sqlite3_close(db_); }

Status Database::close() {
  if (!db_) return {};
  // On failure db_ is kept, so the handle stays usable and the destructor tries again.
  if (const int rc = sqlite3_close(db_); rc != SQLITE_OK) return error(sqlite_error_text(db_, rc));
  db_ = nullptr;
  return {};
}

// The setting belongs to this connection and is read when it closes, so it must come before
// close() or destruction.
void Database::keep_files_as_found() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

DatabaseFault Database::last_fault() const {
  // Masking to the low byte turns extended codes into primary ones, so SQLITE_IOERR_SHMSIZE counts
  // as SQLITE_IOERR. The code is that of the connection's latest call, so it must be read before
  // any other call.
  switch (sqlite3_errcode(db_) & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return DatabaseFault::damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DatabaseFault::locked;
    case SQLITE_FULL: return DatabaseFault::full;
    case SQLITE_IOERR: {
      // Growing the shared-memory file of the write-ahead log on a full disk
      // is an I/O error (SQLITE_IOERR_SHMSIZE), not SQLITE_FULL.
      const int os = sqlite3_system_errno(db_);
      // The operating-system errno behind the last I/O error.
      return os == ENOSPC || os == EDQUOT ? DatabaseFault::full : DatabaseFault::other;
    }
    default: return DatabaseFault::other;
  }
}

Status init_history_schema(Database& db) {
  std::string_view rest = kSchema;
  // Statements run in order; a failure stops the loop with the earlier ones already applied.
  while (!rest.empty()) {
    std::string_view tail;
    auto stmt = Statement::prepare(db.handle(), rest, &tail);
    if (!stmt) return error("cannot set up the history database: " + stmt.error());
    rest = tail;
    // Blank text between statements, and after the last one, prepares to no statement and is
    // skipped.
    if (stmt->empty()) continue;
    const int rc = stmt->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      return error("cannot set up the history database: " + sqlite_error_text(db.handle(), rc));
    }
  }
  return {};
}

Result<std::vector<Clip>> load_history(Database& db, std::uint64_t limit) {
  // Declared before stmt, so it is destroyed after it, and the cache size is restored only once
  // the statement is finalized.
  const SmallCacheDuringScan small_cache(db.handle());
  auto stmt = Statement::prepare(db.handle(), kLoadQuery);
  if (!stmt) return error("cannot read the history: " + stmt.error());
  if (const int rc = stmt->bind_u64(1, limit); rc != SQLITE_OK) {
    return error("cannot read the history: " + sqlite_error_text(db.handle(), rc));
  }
  std::vector<Clip> clips;
  // Row reads whichever row the latest step produced.
  const Row row(stmt->get());
  // A row that does not convert is skipped; a failing step keeps what was read.
  while (stmt->step() == SQLITE_ROW) {
    if (auto clip = load_clip_row(row)) clips.push_back(std::move(*clip));
  }
  // Room for exactly one more: a full history then takes a clip and trims
  // without ever reallocating, and holds no spare half of a doubled buffer.
  if (clips.capacity() > clips.size() + 1) {
    std::vector<Clip> exact;
    // For example, 1000 clips held in room for 1024 are moved into a buffer reserved for 1001.
    exact.reserve(clips.size() + 1);
    std::move(clips.begin(), clips.end(), std::back_inserter(exact));
    clips.swap(exact);
  }
  return clips;
}

Result<std::uint64_t> read_next_id(Database& db) {
  auto stmt = Statement::prepare(db.handle(), kNextIdQuery);
  if (!stmt) return error("cannot read the next clip id: " + stmt.error());
  // An empty table still yields one row, holding 0.
  const int rc = stmt->step();
  if (rc != SQLITE_ROW) {
    return error("cannot read the next clip id: " + sqlite_error_text(db.handle(), rc));
  }
  // A REAL here is the overflow described at kNextIdQuery.
  if (sqlite3_column_type(stmt->get(), 0) != SQLITE_INTEGER) {
    return error("cannot read the next clip id: the largest id is out of range");
  }
  return static_cast<std::uint64_t>(sqlite3_column_int64(stmt->get(), 0));
}

Result<std::set<std::uint64_t>> read_clip_ids(Database& db) {
  auto stmt = Statement::prepare(db.handle(), kIdsQuery);
  if (!stmt) return error("cannot read the clip ids: " + stmt.error());
  // The set keeps ids sorted and unique.
  std::set<std::uint64_t> ids;
  int rc;
  while ((rc = stmt->step()) == SQLITE_ROW) {
    // The column is read without a type check because an INTEGER PRIMARY KEY always holds an
    // integer.
    ids.insert(static_cast<std::uint64_t>(sqlite3_column_int64(stmt->get(), 0)));
  }
  // The loop stops at the first result that is not a row; any result but SQLITE_DONE means the
  // scan ended early, and the partial set is discarded.
  if (rc != SQLITE_DONE) return error("cannot read the clip ids: " + sqlite_error_text(db.handle(), rc));
  return ids;
}

}  // namespace tessary
