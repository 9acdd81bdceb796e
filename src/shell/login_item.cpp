/*
 * Manages an XDG autostart desktop entry. `enable` builds the Exec line from the quoted program
 * path and extra arguments, writes the entry to a `.tmp` file beside it, then renames that file
 * over the entry. `is_enabled` reads the file and looks for a disabling key in the [Desktop Entry]
 * section. `disable` deletes the file.
 */
#include "shell/login_item.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/read_file.h"
#include "platform/xdg_dirs.h"

namespace tessary::shell {

std::string desktop_exec_quote(const std::string& arg) {
  // An argument is left bare only when it is non-empty and made only of the listed characters; an
  // empty argument comes out as "".
  bool plain = !arg.empty();
  for (char c : arg)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+' ||
          c == ',' || c == ':' || c == '@' || c == '='))
      plain = false;
  if (plain) return arg;
  // Inside double quotes, the characters " ` $ \ are escaped with a backslash;
  // the desktop-entry reader first undoes one level of backslashes, so each
  // escape is written twice. A literal % is written %%.
  std::string out = "\"";
  for (char c : arg) {
    // Example: `$HOME` comes out as "\\$HOME" inside quotes, and `a b` comes out as "a b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%') {
      out += "%%";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

LoginItem::LoginItem(std::filesystem::path entry, std::string name, std::filesystem::path exec,
                     std::vector<std::string> extra_args)
    : entry_(std::move(entry)), name_(std::move(name)), exec_(std::move(exec)), extra_args_(std::move(extra_args)) {}

std::filesystem::path LoginItem::default_entry(const std::string& identifier) {
  return platform::xdg_config_home() / "autostart" / (identifier + ".desktop");
}

Result<bool> LoginItem::is_enabled() const {
  std::error_code ec;
  // A missing entry means disabled; an error is returned only when the existence check itself
  // fails.
  if (!std::filesystem::exists(entry_, ec)) {
    if (ec) return error("cannot read " + entry_.string() + ": " + ec.message());
    return false;
  }
  const Result<std::string> text = read_file(entry_);
  if (!text) return error("cannot read " + entry_.string() + ": " + text.error());
  std::istringstream in(*text);
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    // A line starting with '[' begins a section, and lines count only while inside [Desktop
    // Entry].
    if (!line.empty() && line[0] == '[') in_entry = line == "[Desktop Entry]";
    if (!in_entry) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  // A file with no disabling key in that section counts as enabled.
  return true;
}

Status LoginItem::enable() const {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) return error("cannot create " + entry_.parent_path().string() + ": " + ec.message());
  std::ostringstream exec;
  exec << desktop_exec_quote(exec_.string());
  for (const auto& a : extra_args_) exec << ' ' << desktop_exec_quote(a);
  auto tmp = entry_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" << name_ << "\nExec=" << exec.str()
        << "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    if (!out) return error("cannot write " + tmp.string());
  }
  // Renaming within the same folder swaps the whole file in at once, so a failed write leaves the
  // old entry as it was.
  std::filesystem::rename(tmp, entry_, ec);
  if (ec) return error("cannot write " + entry_.string() + ": " + ec.message());
  return {};
}

Status LoginItem::disable() const {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so disabling an entry that is already off
  // succeeds.
  std::filesystem::remove(entry_, ec);
  if (ec) return error("cannot remove " + entry_.string() + ": " + ec.message());
  return {};
}

}  // namespace tessary::shell
