#include "sensitive/patterns.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/pattern.h"

namespace tessary::sensitive_patterns {
namespace {

// White space in these patterns is ASCII only, vertical tab included.
constexpr std::string_view kSpace = "\\t\\n\\x0B\\f\\r ";

// An ASCII word in either letter case: "key" becomes "[Kk][Ee][Yy]".
std::string either_case(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') {
      out += '[';
      out += static_cast<char>(c - 'a' + 'A');
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string assignment_pattern() {
  const std::string space = "[" + std::string(kSpace) + "]*";
  const std::string name_end = "(?:" + either_case("key") + "|" + either_case("token") + "|" +
                               either_case("secret") + "|" + either_case("passw") + "(?:" +
                               either_case("or") + ")?" + either_case("d") + "|" +
                               either_case("pwd") + "|" + either_case("passphrase") + "|" +
                               either_case("credential") + either_case("s") + "?)";
  return "\\b([A-Za-z0-9_\\-]*" + name_end + "[\"']?" + space + "[=:]" + space + "[\"']?)([^" +
         std::string(kSpace) + "\"',;]{6,})";
}

}  // namespace

const re2::RE2& private_key() {
  static const re2::RE2& re = compile_pattern("-----BEGIN [A-Z ]*PRIVATE KEY-----");
  return re;
}

const re2::RE2& api_token() {
  static const re2::RE2& re = compile_pattern(
      "\\b(?:"
      "sk-[A-Za-z0-9_\\-]{20,}"
      "|[sr]k_(?:live|test)_[A-Za-z0-9]{16,}"
      "|gh[pousr]_[A-Za-z0-9]{30,}"
      "|github_pat_[A-Za-z0-9_]{30,}"
      "|glpat-[A-Za-z0-9_\\-]{20,}"
      "|xox[baprs]-[A-Za-z0-9\\-]{10,}"
      "|AKIA[A-Z0-9]{16}"
      "|AIza[A-Za-z0-9_\\-]{35}"
      "|eyJ[A-Za-z0-9_\\-]{10,}\\.eyJ[A-Za-z0-9_\\-]{10,}\\.[A-Za-z0-9_\\-]{10,}"
      ")");
  return re;
}

const re2::RE2& assignment() {
  static const re2::RE2& re = compile_pattern(assignment_pattern());
  return re;
}

const re2::RE2& card() {
  static const re2::RE2& re = compile_pattern("\\b[0-9](?:[ \\-]?[0-9]){12,18}\\b");
  return re;
}

const re2::RE2& email() {
  static const re2::RE2& re = compile_pattern("^[^@" + std::string(kSpace) + "]+@[^@" + std::string(kSpace) +
                                      "]+\\.[A-Za-z]{2,}$");
  return re;
}

}  // namespace tessary::sensitive_patterns
