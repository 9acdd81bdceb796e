/*
 * Reads a desktop entry's [Desktop Entry] group and splits its Exec line into a program and
 * arguments. Each line is trimmed and unescaped, Exec is split into words, an env prefix is
 * skipped, and launcher field codes are dropped.
 */
#include "platform/linux/desktop_entry.h"

#include <tuple>
#include <utility>

namespace tessary::x11 {
namespace {

// A trailing '\r' is removed too, so files with CRLF line ends read the same as LF ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Desktop-entry string escapes: \s \n \t \r \\.
std::string unescape(std::string_view s) {
  // An unknown escape gives the bare character ("\;" becomes ";"). A backslash at the very end is
  // kept as it is.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    out.push_back(c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
  }
  return out;
}

// Splits an Exec value into words, honouring double quotes and backslashes.
std::vector<std::string> words(std::string_view s) {
  // The example `"/opt/My App/run" --x` gives two words. A lone `""` still gives one empty word,
  // because the quote marks a word as started.
  std::vector<std::string> out;
  std::string cur;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '\\' && i + 1 < s.size()) {
        cur.push_back(s[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        cur.push_back(c);
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_word) out.push_back(std::move(cur));
      cur.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"') {
      quoted = true;
    } else if (c == '\\' && i + 1 < s.size()) {
      cur.push_back(s[++i]);
    } else {
      cur.push_back(c);
    }
  }
  if (in_word) out.push_back(std::move(cur));
  return out;
}

// The index of the program among an Exec line's words: past an "env"
// prefix and its assignments.
std::size_t program_index(const std::vector<std::string>& w) {
  // For `env FOO=1 -i prog %U` the index is 3: "env", then "FOO=1" (it has '='), then "-i" (it
  // starts with '-') are skipped.
  std::size_t i = 0;
  if (i < w.size() && (w[i] == "env" || w[i] == "/usr/bin/env")) {
    ++i;
    while (i < w.size() && (w[i].find('=') != std::string::npos || w[i].rfind("-", 0) == 0)) ++i;
  }
  return i;
}

// %f, %U and the like: the files, addresses, icon or name the launcher fills in.
bool is_field_code(std::string_view word) {
  // Only a word that is exactly two characters long counts, so "%f.txt" is kept as an argument.
  constexpr std::string_view kCodes = "fFuUdDnNickvm";
  return word.size() == 2 && word[0] == '%' && kCodes.find(word[1]) != std::string_view::npos;
}

// The program and its arguments but the field codes, from one reading of the line.
std::pair<std::string, std::vector<std::string>> split_exec(std::string_view exec) {
  std::vector<std::string> w = words(exec);
  const std::size_t i = program_index(w);
  // When the line is empty or holds only env and its settings, both parts come back empty.
  if (i >= w.size()) return {};
  std::vector<std::string> arguments;
  for (std::size_t a = i + 1; a < w.size(); ++a) {
    if (!is_field_code(w[a])) arguments.push_back(std::move(w[a]));
  }
  return {std::move(w[i]), std::move(arguments)};
}

}  // namespace

std::string exec_program(std::string_view exec) { return split_exec(exec).first; }

std::vector<std::string> exec_arguments(std::string_view exec) { return split_exec(exec).second; }

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  // in_group tracks the current section only. seen_group records whether [Desktop Entry] appeared
  // anywhere in the text.
  bool in_group = false, seen_group = false, application = false, hidden = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::string_view line = trim(text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other section header ends the group, and keys under it are ignored.
      in_group = line == "[Desktop Entry]";
      seen_group = seen_group || in_group;
      continue;
    }
    if (!in_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string value = unescape(trim(line.substr(eq + 1)));
    // Keys are compared exactly, so localised forms such as Name[de] never replace Name. A key
    // that repeats overwrites the earlier value.
    if (key == "Type") application = value == "Application";
    else if (key == "Name") entry.name = value;
    else if (key == "Exec") {
      std::tie(entry.exec, entry.exec_arguments) = split_exec(value);
    } else if (key == "TryExec") entry.try_exec = value;
    else if (key == "Icon") entry.icon = value;
    else if (key == "StartupWMClass") entry.startup_wm_class = value;
    else if (key == "Hidden") hidden = value == "true";
    else if (key == "NoDisplay") entry.no_display = value == "true";
  }
  // The type must be given as Application, and Hidden=true rejects the entry.
  if (!seen_group || !application || hidden) return std::nullopt;
  return entry;
}

}  // namespace tessary::x11
