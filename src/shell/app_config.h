#pragma once
// The compiled-in configuration the shell is built from: identity, window
// table, plugin settings, page files, default window icon and
// the permission tables.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_files.h"
#include "shell/permissions.h"

namespace tessary::shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  bool operator==(const SemVer&) const = default;
};

struct Identity {
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  bool create = true;       // created on the loop's first turn
  std::string url;          // relative: a page file under the application scheme
  std::string title;
  double width = 800, height = 600;  // logical pixels
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool utility = false;  // a tool window: no taskbar entry, no pager
  std::optional<std::string> theme;  // "dark", "light"; none follows the system
  bool devtools = false;
};

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, rows top-down
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  nlohmann::json plugins = nlohmann::json::object();  // plugin name -> its settings
  std::span<const PageFile> page_files;
  std::optional<RgbaImage> default_window_icon;
  PermissionTables permissions;
};

}  // namespace tessary::shell
