/*
 * Reads one JSON text with a position that only moves forward, checks strict JSON syntax and
 * reports errors with the line and column reached. string and number decode a value's content, and
 * skip_value checks and passes over a value of any kind, recursing until kMaxDepth. describe_value
 * reads a value only to name it for a type error. describe_number and debug_quoted build the
 * quoted forms those names use. Most readers expect the cursor to stand on the value's first byte;
 * skip_value and describe_value skip white space themselves.
 */
#include "state/json_cursor.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/text.h"

namespace tessary::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }


}  // namespace

// Only the four JSON white-space bytes are skipped, so a vertical tab or form feed stays and later
// fails as an unexpected byte.
void Cursor::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

Error Cursor::syntax(std::string_view what) const {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return error(std::string(what) + " at line " + std::to_string(line) + " column " +
               std::to_string(column));
}

// Compares byte by byte: "tru" at the end reports EOF and "trux" reports expected ident. Bytes
// after the word are not checked here, so "trueish" leaves the cursor on "ish" for the caller's
// next separator check.
Status Cursor::literal(std::string_view word) {
  for (char c : word) {
    if (at_end()) return syntax("EOF while parsing a value");
    if (text_[pos_] != c) return syntax("expected ident");
    ++pos_;
  }
  return {};
}

// Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9 and
// "00E9" gives the same. A fifth byte is left alone; the end or a non-hex byte fails.
Status Cursor::hex4(std::uint32_t& out) {
  out = 0;
  for (int k = 0; k < 4; ++k) {
    if (at_end()) return syntax("EOF while parsing a string");
    const char c = text_[pos_++];
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return syntax("invalid escape");
    }
    out = out * 16 + d;
  }
  return {};
}

// Copies runs of plain bytes with one append each, stopping only at a quotation mark, a backslash
// or a raw control byte. Raw controls are refused, because JSON allows them only escaped.
Result<std::string> Cursor::string() {
  ++pos_;  // the opening quotation mark
  std::string out;
  for (;;) {
    const std::size_t run = pos_;
    while (pos_ < text_.size()) {
      // The cast keeps bytes from 0x80 up (UTF-8 sequences) from reading as negative, which would
      // class them as controls below 0x20.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    out.append(text_.substr(run, pos_ - run));
    if (at_end()) return syntax("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') return out;
    if (c != '\\') return syntax("control character (\\u0000-\\u001F) found while parsing a string");
    if (at_end()) return syntax("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t u;
        if (auto s = hex4(u); !s) return Error{s.error()};
        // A trailing surrogate with no leading one before it is refused.
        if (u >= 0xDC00 && u <= 0xDFFF) return syntax("lone leading surrogate in hex escape");
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            return syntax("unexpected end of hex escape");
          }
          pos_ += 2;
          std::uint32_t low;
          if (auto s = hex4(low); !s) return Error{s.error()};
          if (low < 0xDC00 || low > 0xDFFF) return syntax("lone leading surrogate in hex escape");
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, u);
        break;
      }
      default:
        return syntax("invalid escape");
    }
  }
}

// Checks the JSON number grammar first and converts afterwards. Text with no fraction or exponent
// that fits becomes unsigned_int or negative_int; everything else becomes floating.
Result<Number> Cursor::number() {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  if (at_end()) return syntax("EOF while parsing a value");
  // A leading zero may not be followed by another digit: "0" and "0.5" pass, "01" fails.
  if (text_[pos_] == '0') {
    ++pos_;
    if (is_digit(peek())) return syntax("invalid number");
  } else if (is_digit(text_[pos_])) {
    while (is_digit(peek())) ++pos_;
  } else {
    return syntax("invalid number");
  }
  bool integral = true;
  if (peek() == '.') {
    integral = false;
    ++pos_;
    // A fraction or an exponent needs at least one digit: "1." and "1e" fail, "1e+5" passes.
    if (!is_digit(peek())) return syntax(at_end() ? "EOF while parsing a value" : "invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    integral = false;
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(peek())) return syntax(at_end() ? "EOF while parsing a value" : "invalid number");
    while (is_digit(peek())) ++pos_;
  }
  const std::string_view digits = text_.substr(start, pos_ - start);
  Number n;
  if (integral) {
    const std::string_view magnitude = negative ? digits.substr(1) : digits;
    std::uint64_t m = 0;
    // The magnitude excludes the sign. A value past the unsigned range, such as
    // 18446744073709551616, makes from_chars fail here and is then read as floating point.
    const auto [end, ec] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), m);
    if (ec == std::errc() && end == magnitude.data() + magnitude.size()) {
      if (!negative) {
        n.kind = Number::Kind::unsigned_int;
        n.u = m;
        return n;
      }
      // "-0" and magnitudes beyond the signed range read as floating point.
      if (m != 0 && m <= (std::uint64_t{1} << 63)) {
        n.kind = Number::Kind::negative_int;
        // The bound admits 2^63, so -9223372036854775808 passes. 0 - m wraps in unsigned
        // arithmetic, and converting 2^63 to int64 gives the most negative value.
        n.i = static_cast<std::int64_t>(0 - m);
        return n;
      }
    }
  }
  n.kind = Number::Kind::floating;
  // Converts the whole text, sign and exponent included.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n.f);
  if (ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero; overflow is refused.
    const bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                      digits[digits.find_first_of("eE") + 1] == '-';
    // The sign after the exponent decides between the two cases: "1e-400" becomes 0.0 (or -0.0
    // after a minus), while "1e400" is refused.
    if (!tiny) return syntax("number out of range");
    n.f = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || !std::isfinite(n.f)) {
    return syntax("number out of range");
  }
  return n;
}

// depth grows by one for each array or object entered, so nesting past kMaxDepth fails before
// anything more is read.
Status Cursor::skip_value(int depth) {
  if (depth > kMaxDepth) return syntax("recursion limit exceeded");
  skip_space();
  switch (peek()) {
    // peek gives 0 both at the end and on a literal NUL byte; at_end tells the two apart.
    case '\0':
      if (at_end()) return syntax("EOF while parsing a value");
      return syntax("expected value");
    case '"': {
      auto s = string();
      if (!s) return Error{s.error()};
      return {};
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    // After the empty case, a value is required after every comma, so "[1,]" fails with "expected
    // value" at the bracket.
    case '[': {
      ++pos_;
      skip_space();
      if (peek() == ']') {
        ++pos_;
        return {};
      }
      for (;;) {
        if (auto s = skip_value(depth + 1); !s) return s;
        skip_space();
        if (at_end()) return syntax("EOF while parsing a list");
        const char c = text_[pos_++];
        if (c == ']') return {};
        if (c != ',') return syntax("expected `,` or `]`");
      }
    }
    // Keys are checked as strings and then dropped, so a key given twice passes here.
    case '{': {
      ++pos_;
      skip_space();
      if (peek() == '}') {
        ++pos_;
        return {};
      }
      for (;;) {
        skip_space();
        if (at_end()) return syntax("EOF while parsing an object");
        if (peek() != '"') return syntax("key must be a string");
        if (auto k = string(); !k) return Error{k.error()};
        skip_space();
        if (at_end()) return syntax("EOF while parsing an object");
        if (text_[pos_++] != ':') return syntax("expected `:`");
        if (auto s = skip_value(depth + 1); !s) return s;
        skip_space();
        if (at_end()) return syntax("EOF while parsing an object");
        const char c = text_[pos_++];
        if (c == '}') return {};
        if (c != ',') return syntax("expected `,` or `}`");
      }
    }
    default: {
      const char c = peek();
      if (c == '-' || is_digit(c)) {
        auto n = number();
        if (!n) return Error{n.error()};
        return {};
      }
      return syntax("expected value");
    }
  }
}

// Strings, literals and numbers are read in full. A sequence or map is named from its first byte
// alone and not consumed, since callers use the result only to build an error.
Result<std::string> Cursor::describe_value() {
  skip_space();
  const char c = peek();
  if (at_end()) return syntax("EOF while parsing a value");
  switch (c) {
    case '"': {
      auto s = string();
      if (!s) return s;
      return "string " + debug_quoted(*s);
    }
    case 't':
      if (auto s = literal("true"); !s) return Error{s.error()};
      return std::string("boolean `true`");
    case 'f':
      if (auto s = literal("false"); !s) return Error{s.error()};
      return std::string("boolean `false`");
    case 'n':
      if (auto s = literal("null"); !s) return Error{s.error()};
      return std::string("null");
    case '[':
      return std::string("sequence");
    case '{':
      return std::string("map");
    default:
      if (c == '-' || is_digit(c)) {
        auto n = number();
        if (!n) return Error{n.error()};
        return describe_number(*n);
      }
      return syntax("expected value");
  }
}

// Integers print in decimal. Floating points print in fixed notation with shortest round-trip
// digits: 1.5 gives "floating point `1.5`", 2.0 gives "2.0" and 1e20 gives
// "100000000000000000000.0".
std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_int: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::negative_int: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::floating: break;
  }
  // Shortest round-trip digits, never an exponent, always a decimal point.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.f, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::string("NaN");
  // Fixed output of a whole value has no point, so ".0" marks it as floating.
  if (text.find('.') == std::string::npos) text += ".0";
  return "floating point `" + text + "`";
}

std::string debug_quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

// unexpected normally comes from describe_value or describe_number, and expected names the wanted
// type, such as "a boolean" or "u64".
Error invalid_type(std::string_view unexpected, std::string_view expected) {
  return error("invalid type: " + std::string(unexpected) + ", expected " + std::string(expected));
}

}  // namespace tessary::json
