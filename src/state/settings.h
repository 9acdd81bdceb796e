#pragma once
// The user's settings record, its JSON forms and the settings file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary {

inline constexpr std::string_view kDefaultShortcut = "CommandOrControl+Shift+V";

struct Settings {
  std::string shortcut{kDefaultShortcut};
  bool launch_at_login = false;
  bool auto_paste = true;
  bool capture_images = true;
  bool show_preview = true;
  std::uint64_t history_limit = 1000;
  bool copy_screenshots = false;
  bool link_previews = false;
  bool recognize_text = true;
  bool mask_sensitive = true;
  bool show_in_screen_sharing = false;

  bool operator==(const Settings&) const = default;
};

// Never fails: a missing or invalid file gives the defaults.
Settings read_settings(const std::filesystem::path& path);
// The same, and why a file that is there could not be used (nothing for a
// missing file).
struct SettingsRead {
  Settings settings;
  std::optional<std::string> problem;
};
SettingsRead read_settings_file(const std::filesystem::path& path);
// Far above any real settings file (a few hundred bytes): a larger one is
// not read at all.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t(1) << 20;

// Keeps a settings file that could not be used beside it, as
// "settings.json.invalid" (replacing an older one), before anything can
// overwrite it: a copy, or, for a file past kMaxSettingsFileBytes, the file
// itself moved there, which costs nothing whatever its size.
struct KeptSettings {
  std::filesystem::path path;
  bool moved = false;
};
Result<KeptSettings> keep_invalid_settings(const std::filesystem::path& path);
// The same reading rules over a JSON text; an error names what did not fit,
// worded as the cause in "invalid args `settings` for command `update_settings`: {}"
// (for example "invalid type: string \"x\", expected a boolean"). Pass the
// argument's own text, so that a key given twice is still seen.
Result<Settings> parse_settings(std::string_view json);
// Compact form, for the page.
std::string serialize_settings(const Settings& settings);
// Indented form, for the file.
std::string settings_file_text(const Settings& settings);
std::filesystem::path json_tmp_path(const std::filesystem::path& path);
// Durable replacement through "settings.json.tmp"; the OS error text on failure.
Status write_settings_file(const Settings& settings, const std::filesystem::path& path);

}  // namespace tessary
