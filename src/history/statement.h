#pragma once
// A prepared SQLite statement that finalises itself. Private to the store.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary {

std::string sqlite_error_text(sqlite3* db, int rc);

class Statement {
 public:
  // Prepares the first statement of `sql`; `tail` (when given) receives the rest.
  static Result<Statement> prepare(sqlite3* db, std::string_view sql,
                                   std::string_view* tail = nullptr);

  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  sqlite3_stmt* get() const { return stmt_; }
  // Null for a text holding only white space or comments.
  bool empty() const { return stmt_ == nullptr; }
  int step() { return sqlite3_step(stmt_); }
  void reset() { sqlite3_reset(stmt_); }

  // Unsigned values keep their 64 bits as a signed integer. Texts and blobs
  // are not copied: they must outlive the step.
  int bind(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
  int bind_u64(int index, std::uint64_t value) {
    return sqlite3_bind_int64(stmt_, index, static_cast<std::int64_t>(value));
  }
  int bind_text(int index, std::string_view value) {
    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  int bind_blob(int index, std::string_view value) {
    return sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_STATIC);
  }
  int bind_null(int index) { return sqlite3_bind_null(stmt_, index); }
  template <typename T>
  int bind_optional_u64(int index, const std::optional<T>& value) {
    return value ? bind_u64(index, *value) : bind_null(index);
  }
  int bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
  }

 private:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace tessary
