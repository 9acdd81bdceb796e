/*
 * Answers process questions from /proc and from desktop entries. image_path reads the exe link
 * under the given procfs root, while the description, the icon, the class lookup and the
 * application file all go through the shared AppDirectory. entry_for is their common step. Text is
 * UTF-8 inside and UTF-16 at the interface.
 */
#include "platform/linux/linux_processes.h"

#include <unistd.h>

#include "base/text.h"
#include "platform/linux/icon_file.h"

namespace tessary::x11 {

LinuxProcesses::LinuxProcesses(std::shared_ptr<AppDirectory> apps, std::filesystem::path proc,
                               std::string icon_theme)
    : apps_(std::move(apps)), proc_(std::move(proc)), icon_theme_(std::move(icon_theme)) {}

std::optional<std::u16string> LinuxProcesses::image_path(std::uint32_t process_id) {
  // PID 0 never has a /proc entry, so it is refused without a lookup.
  if (process_id == 0) return std::nullopt;
  std::string link = (proc_ / std::to_string(process_id) / "exe").string();
  std::string buf(4096, '\0');
  // readlink neither terminates nor reports truncation, so a result filling all 4096 bytes may be
  // cut and is refused. n <= 0 covers both failure (-1) and an empty target.
  ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  // The kernel marks an executable replaced since the start (an upgrade).
  constexpr std::string_view deleted = " (deleted)";
  // The size check keeps the compare in range and keeps a bare " (deleted)" from being stripped to
  // nothing. "/usr/bin/foo (deleted)" becomes "/usr/bin/foo".
  if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0) {
    buf.resize(buf.size() - deleted.size());
  }
  return utf8_to_utf16(buf);
}

std::optional<DesktopEntry> LinuxProcesses::entry_for(const std::string& path) {
  // A path that is itself an entry file wins. Otherwise the path is taken as an executable and the
  // entry find picks for it is used.
  if (auto entry = apps_->entry_at(path)) return entry;
  if (auto found = apps_->find(path)) return found->entry;
  return std::nullopt;
}

std::optional<platform::VersionResource> LinuxProcesses::version_resource(const std::string& path) {
  auto entry = entry_for(path);
  if (!entry) return std::nullopt;
  platform::VersionResource r;
  // Language 0x0409 and code page 0x04b0 match the 040904b0 sub-block of kDescriptionKey, so the
  // description is filed under the one translation listed.
  r.translations.push_back({0x0409, 0x04b0});
  r.strings.emplace(kDescriptionKey, utf8_to_utf16(entry->name));
  return r;
}

std::optional<platform::IconPixels> LinuxProcesses::executable_icon(const std::string& path) {
  auto entry = entry_for(path);
  if (!entry) return std::nullopt;
  // The icon is searched in the theme fixed at construction.
  return load_app_icon(entry->icon, apps_->data_dirs(), icon_theme_);
}

std::optional<std::u16string> LinuxProcesses::executable_for_class(const std::u16string& window_class) {
  auto program = apps_->program_for_class(utf16_to_utf8(window_class));
  if (!program) return std::nullopt;
  return utf8_to_utf16(*program);
}

std::optional<std::u16string> LinuxProcesses::application_file(const std::u16string& executable,
                                                               const std::u16string& window_class) {
  // Both the executable and the window class go to find, and the chosen entry's file path is
  // returned.
  auto found = apps_->find(utf16_to_utf8(executable), utf16_to_utf8(window_class));
  if (!found) return std::nullopt;
  return utf8_to_utf16(found->file.string());
}

}  // namespace tessary::x11
