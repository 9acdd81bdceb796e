/*
 * Indexes the desktop entries under each data directory's applications folder and looks them up by
 * window class or by executable path. The constructor splits the colon-separated search path once.
 * Each lookup calls refresh_locked() under the mutex, and it rebuilds the index only when the
 * folders' modification times differ from the last build. Each indexed entry keeps its TryExec and
 * Exec programs resolved to paths, so lookups compare paths rather than command text.
 */
#include "platform/linux/app_directory.h"

#include <functional>
#include <set>

#include "base/read_file.h"
#include "base/text.h"

namespace tessary::x11 {
namespace fs = std::filesystem;

namespace {

// Falls back to the path as given when it cannot be made canonical, such as a file that does not
// exist.
fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

AppDirectory::AppDirectory(std::vector<fs::path> data_dirs, std::string search_path)
    : data_dirs_(std::move(data_dirs)) {
  std::size_t pos = 0;
  // Empty fields are skipped, as in "/usr/bin::/bin" or a trailing colon; "a:b" yields a, then b.
  while (pos <= search_path.size()) {
    std::size_t colon = search_path.find(':', pos);
    std::string dir = search_path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty()) search_path_.emplace_back(dir);
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
}

fs::path AppDirectory::resolve(const std::string& program) const {
  if (program.empty()) return {};
  if (program.front() == '/') return canonical_or_same(program);
  // A relative path containing a slash is not looked up on the search path; it resolves to nothing
  // and is left out of the entry's programs.
  if (program.find('/') != std::string::npos) return {};
  // The first search-path folder holding a regular file of that name wins.
  for (const fs::path& dir : search_path_) {
    std::error_code ec;
    fs::path candidate = dir / program;
    if (fs::is_regular_file(candidate, ec)) return canonical_or_same(candidate);
  }
  return fs::path(program);  // not installed here: only its name can match
}

void AppDirectory::refresh_locked() {
  std::vector<fs::file_time_type> stamps;
  for (const fs::path& dir : data_dirs_) {
    std::error_code ec;
    // A folder that cannot be read gets the error value as its stamp, so it compares equal across
    // builds until it appears.
    stamps.push_back(fs::last_write_time(dir / "applications", ec));
  }
  if (built_ && stamps == stamps_) return;
  stamps_ = std::move(stamps);
  built_ = true;
  entries_.clear();
  std::set<std::string> seen;  // desktop-file ids: an earlier folder overrides a later one
  for (const fs::path& dir : data_dirs_) {
    fs::path apps = dir / "applications";
    std::error_code ec;
    fs::recursive_directory_iterator it(apps, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      if (p.extension() != ".desktop") continue;
      // The id is the path relative to the applications folder, such as "kde/foo.desktop", so
      // same-named files in different subfolders stay distinct.
      std::string id = fs::relative(p, apps, ec).generic_string();
      if (!seen.insert(id).second) continue;
      // An unreadable file is parsed as empty text.
      const Result<std::string> text = read_file(p);
      auto entry = parse_desktop_entry(text ? *text : std::string());
      if (!entry || entry->name.empty()) continue;
      Indexed indexed{*entry, p.stem().string(), {}};
      for (const std::string& program : {entry->try_exec, entry->exec}) {
        fs::path resolved = resolve(program);
        if (!resolved.empty()) indexed.programs.push_back(resolved);
      }
      // Entries with no resolvable program are dropped, so every indexed entry has at least one
      // program and programs.back() in program_for_class has an element.
      if (!indexed.programs.empty()) entries_.push_back(std::move(indexed));
    }
  }
}

std::optional<std::string> AppDirectory::program_for_class(const std::string& window_class) {
  if (window_class.empty()) return std::nullopt;
  auto same = [&](const std::string& text) { return ascii_iequals(text, window_class); };
  std::lock_guard lock(mu_);
  refresh_locked();
  const std::function<const std::string&(const Indexed&)> keys[] = {
      [](const Indexed& e) -> const std::string& { return e.entry.startup_wm_class; },
      [](const Indexed& e) -> const std::string& { return e.entry.name; },
      [](const Indexed& e) -> const std::string& { return e.id; },
  };
  // Keys are tried in order across all entries, so a StartupWMClass match in any entry beats a
  // Name match in an earlier one.
  for (const auto& key : keys) {
    for (const Indexed& e : entries_) {
      if (!same(key(e))) continue;
      // The programs are TryExec's then Exec's; Exec's is the one started.
      return e.programs.back().string();
    }
  }
  return std::nullopt;
}

std::optional<DesktopEntry> AppDirectory::find(const std::string& executable) {
  // An exact path match in any entry beats a file-name match in an earlier one. A program that
  // resolved only to its bare name can match only in the second pass.
  fs::path exe = canonical_or_same(executable);
  std::lock_guard lock(mu_);
  refresh_locked();
  for (const Indexed& e : entries_) {
    for (const fs::path& p : e.programs) {
      if (p == exe) return e.entry;
    }
  }
  for (const Indexed& e : entries_) {
    for (const fs::path& p : e.programs) {
      if (p.filename() == exe.filename()) return e.entry;
    }
  }
  return std::nullopt;
}

}  // namespace tessary::x11
