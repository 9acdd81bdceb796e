#pragma once
// The installed applications, indexed from their desktop entries, looked up
// by the executable a process runs and the class of its window. Entries kept
// out of the menus (NoDisplay) are left out. Rebuilt when an applications
// folder changes.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.h"

namespace tessary::x11 {

class AppDirectory {
 public:
  // `search_path` is a PATH-style list for Exec lines naming a bare program.
  AppDirectory(std::vector<std::filesystem::path> data_dirs, std::string search_path);

  // The entry whose TryExec or Exec names `executable`: the same file first,
  // else a program of the same file name. Of several such entries, the one
  // whose StartupWMClass or file name is `window_class` (ignoring ASCII
  // case), else the first whose Exec has no arguments, else the first.
  // When no entry names the executable (a program started by a wrapper
  // script, as LibreOffice's soffice.bin), the entry whose StartupWMClass or
  // file name is `window_class`.
  struct Found {
    DesktopEntry entry;
    std::filesystem::path file;  // the .desktop file
  };
  std::optional<Found> find(const std::string& executable, const std::string& window_class = {});

  // The indexed entry read from this .desktop file.
  std::optional<DesktopEntry> entry_at(const std::filesystem::path& file);

  // The program of the entry whose windows carry this WM_CLASS class: its
  // StartupWMClass first, then its Name, then its file name without
  // ".desktop", each compared without regard to ASCII case. The program is
  // Exec's, resolved on the search path (just its name when not installed).
  std::optional<std::string> program_for_class(const std::string& window_class);

  const std::vector<std::filesystem::path>& data_dirs() const { return data_dirs_; }

 private:
  struct Indexed {
    DesktopEntry entry;
    std::string id;  // the file name without ".desktop"
    std::filesystem::path file;
    std::vector<std::filesystem::path> programs;  // resolved, canonical where possible
  };

  void refresh_locked();
  std::filesystem::path resolve(const std::string& program) const;

  std::vector<std::filesystem::path> data_dirs_;
  std::vector<std::filesystem::path> search_path_;
  std::mutex mu_;
  std::vector<Indexed> entries_;
  std::vector<std::filesystem::file_time_type> stamps_;
  bool built_ = false;
};

}  // namespace tessary::x11
