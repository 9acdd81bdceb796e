#pragma once
// A strict forward reader over one JSON text. It exists because the settings
// rules need what a DOM parser hides: the exact JSON type of each value and
// keys given twice. Error texts follow the wording the page already knows
// ("invalid type: string \"x\", expected a boolean").

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary::json {

struct Number {
  enum class Kind { unsigned_int, negative_int, floating } kind = Kind::unsigned_int;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // JSON white space only: blank, tab, line feed, carriage return.
  void skip_space();
  bool at_end() const { return pos_ >= text_.size(); }
  // The next byte without consuming it; 0 at the end.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }
  // Byte offset of the next byte, for callers that keep a value's raw text.
  std::size_t position() const { return pos_; }
  // Consumes `word` or fails with "expected ident".
  Status literal(std::string_view word);

  // The cursor stands on the opening quotation mark.
  Result<std::string> string();
  // The cursor stands on '-' or a digit.
  Result<Number> number();
  // Checks and passes over one well-formed value of any kind.
  Status skip_value(int depth);
  // Reads one value and names it the way a type error does
  // ("string \"x\"", "integer `5`", "floating point `1.5`", "null", "map").
  Result<std::string> describe_value();

  // A syntax error at the current position.
  Error syntax(std::string_view what) const;

 private:
  Status hex4(std::uint32_t& out);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Nesting deeper than this is refused rather than followed.
inline constexpr int kMaxDepth = 128;

std::string describe_number(const Number& n);
// A text written the way a debugger shows it: quoted, escapes for controls.
std::string debug_quoted(std::string_view s);
Error invalid_type(std::string_view unexpected, std::string_view expected);

}  // namespace tessary::json
